#include "settings/SettingsPageRules.h"

bool ShowsDcOutputSection(const ControllerIdentity& identity, bool debugTrace)
{
    return debugTrace || IsSettingShown(SettingRowOf(SettingKind::DcOutput), identity);
}

bool ShowsNetworkSection(const ControllerIdentity& identity, bool debugTrace)
{
    return debugTrace || IsSettingShown(SettingRowOf(SettingKind::IpAddress), identity);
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
    return IsSettingOffered(SettingRowOf(SettingKind::ChannelManual), identity) && !status.IsChannelEditLocked(channel);
}

bool AreChannelDelaysEditable(bool locked, uint8_t mode)
{
    return IsChannelSettingEditable(SettingRowOf(SettingKind::ChannelOnDelay), locked, mode);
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

const std::vector<NumberEditControl>& NumberEdits()
{
    static const std::vector<NumberEditControl> edits = [] {
        std::vector<NumberEditControl> list;
        for (const SettingRow& row : kSettingsTable) {
            if (row.form != SettingForm::Number || row.control == 0) continue;
            for (int k = 0; k < SettingInstances(row); ++k) {
                SettingsArea area = kSettingsGeneral;
                FindSettingsArea(SettingAddress(row, k), row.width, area);
                list.push_back({SettingControl(row, k), {row.kind, IsChannelRow(row) ? k : -1}, area});
            }
        }
        return list;
    }();
    return edits;
}

bool FindNumberEdit(int editId, NumberEdit& edit)
{
    for (const NumberEditControl& n : NumberEdits())
        if (n.editId == editId) {
            edit = n.edit;
            return true;
        }
    return false;
}

int DelayChannelOfControl(int id)
{
    NumberEdit edit;
    if (!FindNumberEdit(id, edit) && !FindNumberEdit(id - 1, edit)) return -1;
    return edit.channel;
}

uint8_t* StoreNumberEdit(ControllerSettings& settings, int editId, uint8_t value, SettingsArea& area)
{
    NumberEdit edit;
    if (!FindNumberEdit(editId, edit)) return nullptr;
    uint8_t* byte = SettingBytes(settings, SettingRowOf(edit.field), edit.channel < 0 ? 0 : edit.channel, area);
    if (byte) *byte = value;
    return byte;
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
