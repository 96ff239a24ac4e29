/*
 * Builds the console text from values already read; nothing here talks to a controller or prints.
 * ShowText starts with the identity, adds the live state, then goes through the settings table
 * twice, for the root group and for the network group, with the channel table between them. Its
 * labelled lines go through Line, so that their values start in one column.
 */
#include "cli/ShowText.h"
#include "backup/NetworkText.h"
#include "backup/SettingChange.h"
#include "protocol/SettingsTable.h"
#include <cstdio>

namespace {

std::string Line(const char* label, const std::string& value)
{
    // Two blanks, the label padded to 22 and one blank put the value at column 26. A longer label
    // moves its value to the right, and snprintf cuts the prefix at 39 characters; the value is
    // appended outside the buffer, so its length is not limited.
    char text[40];
    snprintf(text, sizeof text, "  %-22s ", label);
    return text + value + "\n";
}

// "system id" -> "System id": a name that begins a line.
std::string SentenceCase(std::string name)
{
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

const char* OnOff(bool on)
{
    return on ? "on" : "off";
}

} // namespace

std::string FindLineText(const std::string& target, const ControllerIdentity& identity)
{
    char text[64];
    snprintf(text, sizeof text, "  model code 0x%02X  firmware ", static_cast<unsigned>(identity.ModelCode()));
    return target + "  " + PrintableModelName(identity) + text + FirmwareVersionText(identity);
}

std::string ChannelStatesText(const ControllerStatus& status)
{
    std::string text;
    for (int i = 0; i < ControllerStatus::kChannels; ++i) {
        if (i) text += ' ';
        text += std::to_string(i + 1) + ":" + OnOff(status.IsChannelOn(i));
    }
    return text;
}

std::string ShowText(const std::string& target, const ControllerIdentity& identity, const ControllerStatus& status,
                     const ControllerSettings& settings)
{
    char code[8];
    snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(identity.ModelCode()));
    std::string out = "Power sequencer on " + target + "\n";
    out += Line("Model", PrintableModelName(identity) + " (model code " + code + ")");
    out += Line("Firmware", FirmwareVersionText(identity) +
                                (identity.SupportsManualControl() ? "" : " (no manual control before 2.5.6.1)"));

    out += "Status\n";
    out += Line("RUN", std::string(OnOff(status.IsRunOn())) + (status.IsRunLampBlinking() ? " (lamp blinking)" : ""));
    out += Line("BYPASS", std::string(OnOff(status.IsBypassOn())) + (status.IsBypassOn() ? " (every lamp on)" : ""));
    out += Line("Channels", ChannelStatesText(status));

    // The settings the model shows, each as the settings table names it; the channels as a table.
    auto settingLines = [&](SettingGroup group) {
        for (const SettingRow& row : kSettingsTable)
            if (row.group == group && IsSettingShown(row, identity)) {
                const SettingChange change = RecordedSetting(settings, row.kind, 0);
                std::string value = SettingValueText(change);
                // A mode value the row has no name for is still shown, marked as unknown, instead
                // of being left out.
                if (row.form == SettingForm::Mode && !SettingModeName(row, change.value)) value = "unknown " + value;
                out += Line(SentenceCase(row.name).c_str(), value);
            }
    };
    out += "Settings\n";
    settingLines(SettingGroup::Root);
    out += "  Channel  Manual  On delay  Off delay  Settings\n";
    for (int i = 0; i < ControllerSettings::kChannels; ++i) {
        char row[96];
        // The widths follow the header line above the loop: 7 for Channel, 6 for Manual, then five
        // digits and fill for each delay. A change to one must be made in the other, and a row
        // must fit in 96 bytes or its line end is cut off.
        snprintf(row, sizeof row, "  %-7d  %-6s  %5u s   %5u s    %s\n", i + 1, OnOff(settings.IsChannelManual(i)),
                 static_cast<unsigned>(settings.ChannelOnDelay(i)), static_cast<unsigned>(settings.ChannelOffDelay(i)),
                 status.IsChannelEditLocked(i) ? "locked by the power sequencer" : "open");
        out += row;
    }
    settingLines(SettingGroup::Network);
    return out;
}
