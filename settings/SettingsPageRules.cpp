/*
 * Works out the settings page's decisions from the identity, status and settings records passed
 * in, and keeps no state between calls. The number edits all go through FindNumberEdit, which
 * turns a control id into a field and a channel; DelayChannelOfControl and StoreNumberEdit build
 * on its answer, so the id arithmetic stays in one place. StoreNumberEdit is the function here
 * that changes a record.
 */
#include "settings/SettingsPageRules.h"

#include "resources/PageDefIds.h"

bool ShowsDcOutputSection(const ControllerIdentity& identity, bool debugTrace)
{
    return debugTrace || identity.HasDcOutput();
}

bool ShowsNetworkSection(const ControllerIdentity& identity, bool debugTrace)
{
    return debugTrace || identity.HasNetwork();
}

int ClampToSpinRange(int value, int lower, int upper)
{
    // With the bounds given as 99 and 1, the swap makes the range 1..99, so a value of 120 becomes
    // 99.
    if (lower > upper) {
        int t = lower;
        lower = upper;
        upper = t;
    }
    if (value < lower) return lower;
    if (value > upper) return upper;
    return value;
}

bool IsManualControlOffered(const ControllerIdentity& identity, const ControllerStatus& status, int channel)
{
    return identity.SupportsManualControl() && !status.IsChannelEditLocked(channel);
}

bool AreChannelDelaysEditable(bool locked, uint8_t mode)
{
    return !locked && mode == ChannelSettings::kModeNormal;
}

bool IsBlinkTickOn(unsigned tickTaken)
{
    return (tickTaken & 1u) != 0;
}

ChannelSwitch ChannelButtonSwitch(int channel, const ControllerStatus& status)
{
    ChannelSwitch s;
    // The range check comes before the shift below, so the mask always has exactly one of its
    // eight bits set.
    if (channel < 0 || channel >= ControllerStatus::kChannels || status.AreChannelButtonsLocked()) return s;
    s.send = true;
    s.mask = static_cast<uint8_t>(1u << channel);
    // Channels 1..4 come from the low status byte, 5..8 from the high one moved up a nibble.
    const unsigned shown = channel < 4 ? status.channelStatesLow : static_cast<unsigned>(status.channelStatesHigh) << 4;
    // For channel index 5 with a high byte of 0x02, shown is 0x20 and the mask is 0x20, so the
    // value is 0: a channel shown on is asked to go off.
    s.value = static_cast<uint8_t>(~shown & s.mask);
    return s;
}

bool BypassButtonTurnsOn(const ControllerStatus& status)
{
    return !status.IsBypassOn();
}

uint8_t RunButtonArgument(const ControllerStatus& status)
{
    return status.IsRunOn() ? 0 : 1;
}

bool FindNumberEdit(int editId, NumberEdit& edit)
{
    if (editId == IDC_EDIT_SYSTEMID) {
        edit = {NumberField::SystemId, -1};
        return true;
    }
    if (editId == IDC_EDIT_RUNSW_PUSHTIME) {
        edit = {NumberField::RunSwitchPushTime, -1};
        return true;
    }
    // Edits of one kind lie two ids apart with a spin between them. Offset 6 is therefore channel
    // 3, while an odd offset is rejected as not being an edit.
    const int on = editId - IDC_EDIT_CH1_ONDELAY;
    if (on >= 0 && on % 2 == 0 && on / 2 < ControllerSettings::kChannels) {
        edit = {NumberField::OnDelay, on / 2};
        return true;
    }
    const int off = editId - IDC_EDIT_CH1_OFFDELAY;
    if (off >= 0 && off % 2 == 0 && off / 2 < ControllerSettings::kChannels) {
        edit = {NumberField::OffDelay, off / 2};
        return true;
    }
    return false;
}

int DelayChannelOfControl(int id)
{
    NumberEdit edit;
    // A spin's id fails the first lookup, and the second finds the edit just before it.
    if (!FindNumberEdit(id, edit) && !FindNumberEdit(id - 1, edit)) return -1;
    return edit.field == NumberField::OnDelay || edit.field == NumberField::OffDelay ? edit.channel : -1;
}

uint8_t* StoreNumberEdit(ControllerSettings& settings, int editId, uint8_t value, SettingsArea& area)
{
    NumberEdit edit;
    if (!FindNumberEdit(editId, edit)) return nullptr;
    switch (edit.field) {
    case NumberField::SystemId:
        settings.SetSystemId(value);
        area = kSettingsGeneral;
        // The pointer leads into the caller's record, so it is valid only as long as that record.
        return &settings.systemId;
    case NumberField::RunSwitchPushTime:
        settings.SetRunSwitchPushTime(value);
        area = kSettingsGeneral;
        return &settings.runSwitchPushTime;
    case NumberField::OnDelay:
        settings.SetChannelOnDelay(edit.channel, value);
        area = kSettingsChannels;
        return &settings.channels[edit.channel].onDelay;
    case NumberField::OffDelay:
        settings.SetChannelOffDelay(edit.channel, value);
        area = kSettingsChannels;
        return &settings.channels[edit.channel].offDelay;
    }
    return nullptr;
}

uint32_t PackOctets(const uint8_t octets[4])
{
    return (static_cast<uint32_t>(octets[0]) << 24) | (static_cast<uint32_t>(octets[1]) << 16) |
           (static_cast<uint32_t>(octets[2]) << 8) | static_cast<uint32_t>(octets[3]);
}

void UnpackOctets(uint32_t address, uint8_t octets[4])
{
    octets[0] = static_cast<uint8_t>(address >> 24);
    octets[1] = static_cast<uint8_t>(address >> 16);
    octets[2] = static_cast<uint8_t>(address >> 8);
    octets[3] = static_cast<uint8_t>(address);
}

bool AreOctetsBlank(const uint8_t octets[4])
{
    return octets[0] == 0 && octets[1] == 0 && octets[2] == 0 && octets[3] == 0;
}
