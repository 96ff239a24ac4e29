/*
 * Turns one planned write into one request: all its changes go into the settings record, while the
 * first change alone decides the address and length that are sent.
 */
#include "backup/IssueSettingWrite.h"
#include "protocol/ZEFOFunc.h"

int IssueSettingWrite(const SettingWrite& write)
{
    if (write.changes.empty()) return 0;
    for (const SettingChange& c : write.changes) ApplySettingChange(c, g_ZEFOFunc.m_settings);
    // PlanSettingWrites groups only network-area changes, so the first change's row gives the
    // whole write's span.
    const SettingChange& c = write.changes.front();
    int address = 0;
    int count = 0;
    SettingsArea area = kSettingsGeneral;
    if (!SettingWriteSpan(SettingRowOf(c.kind), c.channel - 1, address, count) ||
        !FindSettingsArea(address, count, area))
        return 0;
    // The bytes go from the record, as the page's own write sends them.
    const uint8_t* first = g_ZEFOFunc.m_settings.AreaBytes(area) + (address - kSettingsAreas[area].blockAddress);
    return g_ZEFOFunc.WriteSettings(area, count, first);
}
