/*
 * Stores a write's changes in g_ZEFOFunc.m_settings, then queues the one request that sends them.
 * The request methods get no value, only a channel index at most, so storing has to come first.
 */
#include "backup/IssueSettingWrite.h"
#include "protocol/ZEFOFunc.h"

int IssueSettingWrite(const SettingWrite& write)
{
    if (write.changes.empty()) return 0;
    for (const SettingChange& c : write.changes) ApplySettingChange(c, g_ZEFOFunc.m_settings);
    // The first change picks the request for the group: PlanSettingWrites groups only network
    // changes, and those share WriteNetwork.
    const SettingChange& c = write.changes.front();
    const int index = c.channel - 1;
    switch (c.kind) {
    case SettingKind::SystemId:
        return g_ZEFOFunc.WriteSystemId();
    case SettingKind::PushTime:
        return g_ZEFOFunc.WriteRunSwitchPushTime();
    case SettingKind::SwitchLock:
        return g_ZEFOFunc.WriteOptionFlags();
    case SettingKind::DcOutput:
        return g_ZEFOFunc.WriteDcOutputMode();
    case SettingKind::ChannelManual:
        return g_ZEFOFunc.WriteChannelMode(index);
    case SettingKind::ChannelOnDelay:
        return g_ZEFOFunc.WriteChannelOnDelay(index);
    case SettingKind::ChannelOffDelay:
        return g_ZEFOFunc.WriteChannelOffDelay(index);
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask:
    case SettingKind::MacAddress:
        return g_ZEFOFunc.WriteNetwork();
    }
    return 0;
}
