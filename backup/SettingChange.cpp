/*
 * Converts settings between command words, SettingChange values and the controller's settings
 * record, with the settings table deciding each one's form, range and channel use.
 * ParseSettingChanges yields changes whose form and range are checked, CheckSettingOffered tests
 * one against the connected model and its state, PlanSettingWrites groups changes into writes, and
 * ApplySettingChange and RecordedSetting store and read single values. A change counts channels
 * from 1 while the record and status count from 0, hence the conversions by one. Nothing here
 * talks to the controller or keeps state between calls.
 */
#include "backup/SettingChange.h"
#include "backup/BackupResult.h"
#include "backup/NetworkText.h"
#include <algorithm>

namespace {

// The match is exact, so "ON" or "true" is refused, and value keeps its old content on a mismatch.
bool ParseOnOff(const std::string& text, int& value)
{
    if (text == "on" || text == "1") {
        value = 1;
        return true;
    }
    if (text == "off" || text == "0") {
        value = 0;
        return true;
    }
    return false;
}

std::string Number(int n)
{
    return std::to_string(n);
}

std::string RangeText(const SettingRow& row)
{
    return Number(row.low) + " to " + Number(row.high);
}

// The values of a Mode setting with their names, each as "N" + between + "name".
std::string ModesText(const SettingRow& row, const char* between)
{
    std::string text;
    // Both limits are included, and a value without a name is listed as its bare number. With " or
    // " between, and 0 and 1 named "a" and "b", the text is "0 or a, 1 or b".
    for (int v = row.low; v <= row.high; ++v) {
        if (v > row.low) text += ", ";
        const char* name = SettingModeName(row, v);
        text += Number(v) + (name ? between + std::string(name) : std::string());
    }
    return text;
}

// "a, b or c" / "a, b and c"
std::string ListText(const std::vector<std::string>& words, const char* last)
{
    std::string text;
    // The test for the first word has to come before the one for the last: in a list of one word
    // both hold, and the word must then stand without "or" in front.
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? std::string(" ") + last + " " : std::string(", ")) + words[i];
    return text;
}

std::string JoinedWords(const std::vector<std::string>& words, const char* between)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) text += (i ? between : "") + words[i];
    return text;
}

// What a bad value of each setting is told with: the kind of value the controller takes.
std::string ExpectedValueText(const SettingRow& row)
{
    switch (row.form) {
    case SettingForm::Number:
        // Only the first character of unitName is looked at, so a row without a unit needs an
        // empty string there, not a null pointer. With "seconds" and limits 0 and 9 the text is "a
        // number of seconds from 0 to 9".
        return std::string("a number ") + (*row.unitName ? std::string("of ") + row.unitName + " " : std::string()) +
               "from " + RangeText(row);
    case SettingForm::OnOff:
        return "on or off";
    case SettingForm::Mode:
        return ModesText(row, " or ");
    case SettingForm::Octets:
        return "four numbers from 0 to 255 separated by dots, e.g. 192.168.0.100";
    case SettingForm::Mac:
        return "six pairs of hexadecimal digits separated by ':', e.g. 02:1A:2B:3C:4D:5E";
    }
    return "a valid value";
}

// The value placeholder of the console help.
std::string ValueWord(const SettingRow& row)
{
    switch (row.form) {
    case SettingForm::Number:
        return *row.unit ? "S" : "N";
    case SettingForm::OnOff:
        return "on|off";
    case SettingForm::Mode:
        return "MODE";
    case SettingForm::Octets:
        return "A.B.C.D";
    case SettingForm::Mac:
        return "XX:XX:XX:XX:XX:XX";
    }
    return "VALUE";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text. SettingWordsHelp replaces a line break by a
    // line break plus indent, which would otherwise be found again without end. For the same
    // reason from must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Reads the value word of one setting; false when it is not of the setting's form.
bool ParseSettingValue(const std::string& text, SettingChange& change)
{
    // change.kind must be set before the call, since the row it selects decides how the text is
    // read. Only the form is judged here: a number of up to nine digits passes, and
    // CheckSettingRange compares it with the row's limits afterwards.
    const SettingRow& row = SettingRowOf(change.kind);
    switch (row.form) {
    case SettingForm::Number:
        return ParseDecimal(text, change.value);
    case SettingForm::OnOff:
        return ParseOnOff(text, change.value);
    case SettingForm::Mode:
        return ParseSettingMode(row, text, change.value);
    case SettingForm::Octets: {
        std::array<uint8_t, 4> octets{};
        if (!ParseIpAddress(text, octets)) return false;
        // IP and MAC addresses share the six-byte array, so the four octets come first and the
        // last two bytes are zero. A MAC address fills the array and can be parsed straight into
        // it.
        change.bytes = {octets[0], octets[1], octets[2], octets[3], 0, 0};
        return true;
    }
    case SettingForm::Mac:
        return ParseMacAddress(text, change.bytes);
    }
    return false;
}

} // namespace

bool IsNetworkSetting(SettingKind kind)
{
    // The row's write unit decides, not its form, so a plain number or on/off row marked
    // NetworkArea would also be grouped by PlanSettingWrites.
    return SettingRowOf(kind).write == SettingWriteUnit::NetworkArea;
}

bool IsChannelSetting(SettingKind kind)
{
    return IsChannelRow(SettingRowOf(kind));
}

std::string SettingName(const SettingChange& change)
{
    const SettingRow& row = SettingRowOf(change.kind);
    return (IsChannelRow(row) ? "channel " + Number(change.channel) + " " : std::string()) + row.name;
}

std::string SettingValueText(const SettingChange& change)
{
    const SettingRow& row = SettingRowOf(change.kind);
    switch (row.form) {
    case SettingForm::Number:
        return Number(change.value) + (*row.unit ? std::string(" ") + row.unit : std::string());
    case SettingForm::OnOff:
        return change.value ? "on" : "off";
    case SettingForm::Mode: {
        // The number is shown in brackets even when the mode has a name: a mode 2 named "x" reads
        // "x (2)", and one without a name just "(2)".
        const char* name = SettingModeName(row, change.value);
        return (name ? std::string(name) + " " : std::string()) + "(" + Number(change.value) + ")";
    }
    case SettingForm::Octets:
        return FormatIpAddress(change.bytes.data());
    case SettingForm::Mac:
        return FormatMacAddress(change.bytes.data());
    }
    return std::string();
}

int SettingBlockAddress(const SettingChange& change)
{
    const SettingRow& row = SettingRowOf(change.kind);
    // Settings of the network area are written together as one block, so each of them reports the
    // start of that block and not its own place in it.
    if (row.write == SettingWriteUnit::NetworkArea) return kSettingsAreas[kSettingsNetwork].blockAddress;
    return SettingAddress(row, change.channel - 1);
}

std::string SettingWordsHelp()
{
    constexpr size_t kValueColumn = 25; // where the text after the word and its value begins
    const std::string indent(2 + kValueColumn, ' ');
    std::string help;
    for (const SettingRow& row : kSettingsTable) {
        std::string usage =
            (IsChannelRow(row) ? std::string("channel N ") : std::string()) + row.word + " " + ValueWord(row);
        std::string text = row.help;
        ReplaceAll(text, "{range}", RangeText(row));
        ReplaceAll(text, "{modes}", ModesText(row, " "));
        // This gives continuation lines of a help text the same 27 spaces (2 + 25) that stand
        // before the text on its first line.
        ReplaceAll(text, "\n", "\n" + indent);
        // Pads to column 25 but keeps at least two spaces: a usage of 20 characters grows to 25,
        // one of 24 to 26, so its text starts one column further right. Without a help text no
        // padding is added, which avoids trailing spaces.
        if (!text.empty()) usage.resize(std::max(usage.size() + 2, kValueColumn), ' ');
        help += "  " + usage + text + "\n";
    }
    return help;
}

const char* DcOutputModeName(int mode)
{
    return SettingModeName(SettingRowOf(SettingKind::DcOutput), mode);
}

bool ParseDcOutputMode(const std::string& text, int& mode)
{
    return ParseSettingMode(SettingRowOf(SettingKind::DcOutput), text, mode);
}

// An empty result means the change is in range; otherwise the result is the message to show. The
// channel is checked before the value, so a change with both wrong is reported for its channel.
std::string CheckSettingRange(const SettingChange& change)
{
    const SettingRow& row = SettingRowOf(change.kind);
    if (row.form == SettingForm::Octets || row.form == SettingForm::Mac)
        return std::string(); // addresses are complete once parsed
    if (IsChannelRow(row) && (change.channel < 1 || change.channel > ControllerSettings::kChannels))
        return "channel " + Number(change.channel) + " does not exist: the power sequencer has channels 1 to 8";
    // Both limits are allowed values: with a row from 1 to 10, 0 and 11 are refused while 1 and 10
    // pass.
    if (change.value < row.low || change.value > row.high)
        return SettingName(change) + " " + Number(change.value) + " is out of range: the power sequencer takes " +
               RangeText(row) + (*row.unitName ? std::string(" ") + row.unitName : std::string());
    return std::string();
}

// Stops at the first problem, with its message in error, and leaves out untouched then; on success
// out is replaced, not appended to. Missing or unknown words and repeated settings return
// kBackupUsage, while a channel or value that cannot be accepted returns kBackupRefused.
int ParseSettingChanges(const std::vector<std::string>& words, std::vector<SettingChange>& out, std::string& error)
{
    std::vector<SettingChange> changes;
    size_t i = 0;
    if (words.empty()) {
        error = "set needs a setting and its value, e.g. `set system-id 7` (see `tavro-cli set --help`)";
        return kBackupUsage;
    }
    // Each round takes two words, or four after "channel". For "system-id 7 channel 3 on-delay 5"
    // the first round has its value at index 1 and continues at 2; the second has its value at
    // index 5 and continues at 6, the end.
    while (i < words.size()) {
        SettingChange change;
        const std::string& word = words[i];
        size_t valueAt = i + 1;
        const std::vector<std::string> channelWords = SettingWords(true);
        if (word == "channel") {
            // Only the number and the setting word are required here. "channel 3 on-delay" gets
            // past this test and fails at the later check for a value, whose message can then name
            // the setting and what it expects.
            if (i + 2 >= words.size()) {
                error = "channel needs a channel number, a setting (" + JoinedWords(channelWords, ", ") +
                        ") and a value, e.g. `set channel 3 on-delay 5`";
                return kBackupUsage;
            }
            // The setting word is looked up before the channel number is read, so when both are
            // wrong the unknown word is reported, with the usage code.
            const SettingRow* row = FindSettingWord(words[i + 2], true);
            if (!row) {
                error = "'" + words[i + 2] + "' is not a channel setting: use " + ListText(channelWords, "or");
                return kBackupUsage;
            }
            change.kind = row->kind;
            if (!ParseDecimal(words[i + 1], change.channel) || change.channel < 1 ||
                change.channel > ControllerSettings::kChannels) {
                error = "'" + words[i + 1] + "' is not a channel: the power sequencer has channels 1 to 8";
                return kBackupRefused;
            }
            valueAt = i + 3;
        } else {
            const SettingRow* row = FindSettingWord(word, false);
            if (!row) {
                error = "'" + word + "' is not a setting; the settings are " + JoinedWords(SettingWords(false), ", ") +
                        " and channel N " + JoinedWords(channelWords, "|");
                return kBackupUsage;
            }
            change.kind = row->kind;
        }
        if (valueAt >= words.size()) {
            error = SettingName(change) + " needs a value: " + ExpectedValueText(SettingRowOf(change.kind));
            return kBackupUsage;
        }
        const std::string& value = words[valueAt];
        if (!ParseSettingValue(value, change)) {
            error = "'" + value + "' is not a valid " + SettingName(change) + ": give " +
                    ExpectedValueText(SettingRowOf(change.kind));
            return kBackupRefused;
        }
        const std::string range = CheckSettingRange(change);
        if (!range.empty()) {
            error = range;
            return kBackupRefused;
        }
        // Kind and channel must both match to count as a repeat: on-delay for channel 3 and for
        // channel 4 may stand in one command, on-delay for channel 3 twice may not.
        for (const SettingChange& earlier : changes)
            if (earlier.kind == change.kind && earlier.channel == change.channel) {
                error = SettingName(change) + " is given twice: give each setting once";
                return kBackupUsage;
            }
        changes.push_back(change);
        i = valueAt + 1;
    }
    out = changes;
    return kBackupOk;
}

// Reports the first problem found: what the model or firmware lacks, then a locked channel, then
// manual control. The mode in working is consulted only when checkDelaysUnderManual is true; with
// false, a delay for a channel under manual control is let through.
OfferProblem CheckSettingOffered(const SettingChange& change, const ControllerIdentity& identity,
                                 const ControllerStatus& status, const ControllerSettings& working,
                                 bool checkDelaysUnderManual)
{
    const SettingRow& row = SettingRowOf(change.kind);
    if (!IsSettingOffered(row, identity)) {
        switch (row.offer) {
        case SettingOffer::DcOutputModels:
            return OfferProblem::NoDcOutput;
        case SettingOffer::NetworkModels:
            return OfferProblem::NoNetwork;
        case SettingOffer::ManualControlFirmware:
            return OfferProblem::NoManualControl;
        case SettingOffer::AllModels:
            break;
        }
    }
    // Settings outside the channels end here, before a channel index is formed that would mean
    // nothing for them.
    if (!IsChannelRow(row)) return OfferProblem::None;
    const int index = change.channel - 1;
    if (status.IsChannelEditLocked(index)) return OfferProblem::ChannelLocked;
    // The page offers a channel's delays only while its mode is normal (0).
    if (checkDelaysUnderManual && !IsChannelSettingEditable(row, false, working.ChannelMode(index)))
        return OfferProblem::ChannelManual;
    return OfferProblem::None;
}

// The wording follows the problem alone and is not checked against change, so both should be the
// ones CheckSettingOffered was asked about. None gives an empty text.
std::string OfferProblemText(OfferProblem problem, const SettingChange& change, const ControllerIdentity& identity)
{
    const std::string model = "model " + PrintableModelName(identity);
    const std::string channel = Number(change.channel);
    switch (problem) {
    case OfferProblem::None:
        return std::string();
    case OfferProblem::NoDcOutput:
        return model + " has no DC output, so its DC output mode cannot be set";
    case OfferProblem::NoNetwork:
        return model + " has no network port, so its network settings cannot be set";
    case OfferProblem::NoManualControl:
        return "manual control needs firmware 2.5.6.1 or later; this power sequencer runs " +
               FirmwareVersionText(identity) + ": upgrade its firmware first";
    case OfferProblem::ChannelLocked:
        return "the power sequencer keeps the settings of channel " + channel +
               " locked at the moment; try again when it has released them";
    case OfferProblem::ChannelManual:
        return "channel " + channel +
               " is under manual control, so its delays cannot be changed; "
               "turn manual control off first (set channel " +
               channel + " manual off)";
    }
    return std::string();
}

// channelIndex counts from 0, so index 2 yields a change for channel 3; for a setting outside the
// channels the result carries channel 0.
SettingChange RecordedSetting(const ControllerSettings& settings, SettingKind kind, int channelIndex)
{
    const SettingRow& row = SettingRowOf(kind);
    SettingChange change;
    change.kind = kind;
    change.channel = IsChannelRow(row) ? channelIndex + 1 : 0;
    if (row.form == SettingForm::Octets || row.form == SettingForm::Mac) {
        const uint8_t* bytes = SettingBytes(settings, row, channelIndex);
        // The null test comes first in the condition, so a setting without bytes in the record
        // leaves change.bytes as created. The copy is bounded by the row's width as well as by the
        // array.
        for (int i = 0; bytes && i < row.width && i < static_cast<int>(change.bytes.size()); ++i)
            change.bytes[i] = bytes[i];
    } else {
        change.value = SettingValue(settings, row, channelIndex);
    }
    return change;
}

// Changes the given record only and checks no range, so values should have passed
// CheckSettingRange before.
void ApplySettingChange(const SettingChange& change, ControllerSettings& settings)
{
    const SettingRow& row = SettingRowOf(change.kind);
    const int index = change.channel - 1;
    if (row.form == SettingForm::Octets || row.form == SettingForm::Mac) {
        SettingsArea area = kSettingsGeneral;
        uint8_t* bytes = SettingBytes(settings, row, index, area);
        if (!bytes) return;
        // The row's width limits the copy: a row four bytes wide takes the four octets and leaves
        // the two filler bytes out, so that they do not overwrite what follows in the record.
        for (int i = 0; i < row.width && i < static_cast<int>(change.bytes.size()); ++i) bytes[i] = change.bytes[i];
        return;
    }
    StoreSettingValue(settings, row, index, change.value);
}

// Network changes are gathered in one write at the place of the first of them; any other change
// gets its own write, in the given order. Changes A, net1, B, net2 become the writes {A}, {net1,
// net2}, {B}.
std::vector<SettingWrite> PlanSettingWrites(const std::vector<SettingChange>& changes)
{
    std::vector<SettingWrite> writes;
    // Holds the position of the network write, SIZE_MAX while there is none. An index stays valid
    // when writes grows, which a pointer or reference to the element might not.
    size_t network = SIZE_MAX;
    for (const SettingChange& change : changes) {
        if (IsNetworkSetting(change.kind)) {
            if (network == SIZE_MAX) {
                network = writes.size();
                writes.emplace_back();
            }
            writes[network].changes.push_back(change);
        } else {
            writes.emplace_back();
            writes.back().changes.push_back(change);
        }
    }
    return writes;
}

std::string FirmwareVersionText(const ControllerIdentity& identity)
{
    return identity.FirmwareVersionText();
}

std::string PrintableModelName(const ControllerIdentity& identity)
{
    std::string name = identity.ModelName();
    // Anything outside printable ASCII becomes '?', one for one, so the length stays the same. The
    // cast makes a byte such as 0xE9 count as 233 even where char is signed.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return name;
}
