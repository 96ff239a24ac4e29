#include "backup/SettingChange.h"
#include "backup/BackupResult.h"
#include "backup/NetworkText.h"

namespace {

struct NamedSetting {
    const char* word;
    SettingKind kind;
};
const NamedSetting kGlobalSettings[] = {
    {"system-id", SettingKind::SystemId},     {"push-time", SettingKind::PushTime},
    {"switch-lock", SettingKind::SwitchLock}, {"dc-output", SettingKind::DcOutput},
    {"ip", SettingKind::IpAddress},           {"gateway", SettingKind::Gateway},
    {"mask", SettingKind::SubnetMask},        {"mac", SettingKind::MacAddress},
};
const NamedSetting kChannelSettings[] = {
    {"manual", SettingKind::ChannelManual},
    {"on-delay", SettingKind::ChannelOnDelay},
    {"off-delay", SettingKind::ChannelOffDelay},
};

const char* const kDcModeNames[] = {"not-controlled", "always-on", "linked-to-power"};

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

// What a bad value of each setting is told with: the kind of value the controller takes.
std::string ExpectedValueText(SettingKind kind)
{
    switch (kind) {
    case SettingKind::SystemId:
        return "a number from 1 to 250";
    case SettingKind::PushTime:
        return "a number of seconds from 0 to 10";
    case SettingKind::ChannelOnDelay:
    case SettingKind::ChannelOffDelay:
        return "a number of seconds from 0 to 240";
    case SettingKind::SwitchLock:
    case SettingKind::ChannelManual:
        return "on or off";
    case SettingKind::DcOutput:
        return "0 or not-controlled, 1 or always-on, 2 or linked-to-power";
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask:
        return "four numbers from 0 to 255 separated by dots, e.g. 192.168.0.100";
    case SettingKind::MacAddress:
        return "six pairs of hexadecimal digits separated by ':', e.g. 02:1A:2B:3C:4D:5E";
    }
    return "a valid value";
}

// Reads the value word of one setting; false when it is not of the setting's form.
bool ParseSettingValue(const std::string& text, SettingChange& change)
{
    switch (change.kind) {
    case SettingKind::SystemId:
    case SettingKind::PushTime:
    case SettingKind::ChannelOnDelay:
    case SettingKind::ChannelOffDelay:
        return ParseDecimal(text, change.value);
    case SettingKind::SwitchLock:
    case SettingKind::ChannelManual:
        return ParseOnOff(text, change.value);
    case SettingKind::DcOutput:
        return ParseDcOutputMode(text, change.value);
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask: {
        std::array<uint8_t, 4> octets{};
        if (!ParseIpAddress(text, octets)) return false;
        change.bytes = {octets[0], octets[1], octets[2], octets[3], 0, 0};
        return true;
    }
    case SettingKind::MacAddress:
        return ParseMacAddress(text, change.bytes);
    }
    return false;
}

} // namespace

bool IsNetworkSetting(SettingKind kind)
{
    return kind == SettingKind::IpAddress || kind == SettingKind::Gateway || kind == SettingKind::SubnetMask ||
           kind == SettingKind::MacAddress;
}

bool IsChannelSetting(SettingKind kind)
{
    return kind == SettingKind::ChannelManual || kind == SettingKind::ChannelOnDelay ||
           kind == SettingKind::ChannelOffDelay;
}

std::string SettingName(const SettingChange& change)
{
    const std::string channel = "channel " + Number(change.channel);
    switch (change.kind) {
    case SettingKind::SystemId:
        return "system id";
    case SettingKind::PushTime:
        return "RUN push time";
    case SettingKind::SwitchLock:
        return "channel switch lock";
    case SettingKind::DcOutput:
        return "DC output mode";
    case SettingKind::ChannelManual:
        return channel + " manual control";
    case SettingKind::ChannelOnDelay:
        return channel + " on delay";
    case SettingKind::ChannelOffDelay:
        return channel + " off delay";
    case SettingKind::IpAddress:
        return "IP address";
    case SettingKind::Gateway:
        return "gateway";
    case SettingKind::SubnetMask:
        return "subnet mask";
    case SettingKind::MacAddress:
        return "MAC address";
    }
    return "setting";
}

std::string SettingValueText(const SettingChange& change)
{
    switch (change.kind) {
    case SettingKind::SystemId:
        return Number(change.value);
    case SettingKind::PushTime:
    case SettingKind::ChannelOnDelay:
    case SettingKind::ChannelOffDelay:
        return Number(change.value) + " s";
    case SettingKind::SwitchLock:
    case SettingKind::ChannelManual:
        return change.value ? "on" : "off";
    case SettingKind::DcOutput: {
        const char* name = DcOutputModeName(change.value);
        return (name ? std::string(name) + " " : std::string()) + "(" + Number(change.value) + ")";
    }
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask:
        return FormatIpAddress(change.bytes.data());
    case SettingKind::MacAddress:
        return FormatMacAddress(change.bytes.data());
    }
    return std::string();
}

int SettingBlockAddress(const SettingChange& change)
{
    const int channelBase = 32 + 3 * (change.channel - 1);
    switch (change.kind) {
    case SettingKind::SystemId:
        return 17;
    case SettingKind::PushTime:
        return 18;
    case SettingKind::DcOutput:
        return 19;
    case SettingKind::ChannelManual:
        return channelBase;
    case SettingKind::ChannelOnDelay:
        return channelBase + 1;
    case SettingKind::ChannelOffDelay:
        return channelBase + 2;
    case SettingKind::SwitchLock:
        return 112;
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask:
    case SettingKind::MacAddress:
        return 64;
    }
    return -1;
}

const char* DcOutputModeName(int mode)
{
    return mode >= 0 && mode <= 2 ? kDcModeNames[mode] : nullptr;
}

bool ParseDcOutputMode(const std::string& text, int& mode)
{
    for (int m = 0; m <= 2; ++m) {
        if (text == kDcModeNames[m] || text == Number(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

std::string CheckSettingRange(const SettingChange& change)
{
    int low = 0;
    int high = 0;
    const char* unit = "";
    switch (change.kind) {
    case SettingKind::SystemId:
        low = ControllerSettings::kMinSystemId;
        high = ControllerSettings::kMaxSystemId;
        break;
    case SettingKind::PushTime:
        high = ControllerSettings::kMaxPushTime;
        unit = " seconds";
        break;
    case SettingKind::ChannelOnDelay:
    case SettingKind::ChannelOffDelay:
        high = ChannelSettings::kMaxDelay;
        unit = " seconds";
        break;
    case SettingKind::SwitchLock:
    case SettingKind::ChannelManual:
        high = 1;
        break;
    case SettingKind::DcOutput:
        high = 2;
        break;
    default:
        return std::string(); // addresses are complete once parsed
    }
    if (IsChannelSetting(change.kind) && (change.channel < 1 || change.channel > ControllerSettings::kChannels))
        return "channel " + Number(change.channel) + " does not exist: the power sequencer has channels 1 to 8";
    if (change.value < low || change.value > high)
        return SettingName(change) + " " + Number(change.value) + " is out of range: the power sequencer takes " +
               Number(low) + " to " + Number(high) + unit;
    return std::string();
}

int ParseSettingChanges(const std::vector<std::string>& words, std::vector<SettingChange>& out, std::string& error)
{
    std::vector<SettingChange> changes;
    size_t i = 0;
    if (words.empty()) {
        error = "set needs a setting and its value, e.g. `set system-id 7` (see `tavro-cli set --help`)";
        return kBackupUsage;
    }
    while (i < words.size()) {
        SettingChange change;
        const std::string& word = words[i];
        bool known = false;
        size_t valueAt = i + 1;
        if (word == "channel") {
            if (i + 2 >= words.size()) {
                error = "channel needs a channel number, a setting (manual, on-delay, off-delay) and a value, "
                        "e.g. `set channel 3 on-delay 5`";
                return kBackupUsage;
            }
            for (const NamedSetting& s : kChannelSettings)
                if (words[i + 2] == s.word) {
                    change.kind = s.kind;
                    known = true;
                }
            if (!known) {
                error = "'" + words[i + 2] + "' is not a channel setting: use manual, on-delay or off-delay";
                return kBackupUsage;
            }
            if (!ParseDecimal(words[i + 1], change.channel) || change.channel < 1 ||
                change.channel > ControllerSettings::kChannels) {
                error = "'" + words[i + 1] + "' is not a channel: the power sequencer has channels 1 to 8";
                return kBackupRefused;
            }
            valueAt = i + 3;
        } else {
            for (const NamedSetting& s : kGlobalSettings)
                if (word == s.word) {
                    change.kind = s.kind;
                    known = true;
                }
            if (!known) {
                error = "'" + word +
                        "' is not a setting; the settings are system-id, push-time, switch-lock, "
                        "dc-output, ip, gateway, mask, mac and channel N manual|on-delay|off-delay";
                return kBackupUsage;
            }
        }
        if (valueAt >= words.size()) {
            error = SettingName(change) + " needs a value: " + ExpectedValueText(change.kind);
            return kBackupUsage;
        }
        const std::string& value = words[valueAt];
        if (!ParseSettingValue(value, change)) {
            error =
                "'" + value + "' is not a valid " + SettingName(change) + ": give " + ExpectedValueText(change.kind);
            return kBackupRefused;
        }
        const std::string range = CheckSettingRange(change);
        if (!range.empty()) {
            error = range;
            return kBackupRefused;
        }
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

OfferProblem CheckSettingOffered(const SettingChange& change, const ControllerIdentity& identity,
                                 const ControllerStatus& status, const ControllerSettings& working,
                                 bool checkDelaysUnderManual)
{
    if (change.kind == SettingKind::DcOutput && !identity.HasDcOutput()) return OfferProblem::NoDcOutput;
    if (IsNetworkSetting(change.kind) && !identity.HasNetwork()) return OfferProblem::NoNetwork;
    if (!IsChannelSetting(change.kind)) return OfferProblem::None;
    const int index = change.channel - 1;
    if (change.kind == SettingKind::ChannelManual && !identity.SupportsManualControl())
        return OfferProblem::NoManualControl;
    if (status.IsChannelEditLocked(index)) return OfferProblem::ChannelLocked;
    // The page offers a channel's delays only while its mode is normal (0).
    if (change.kind != SettingKind::ChannelManual && checkDelaysUnderManual &&
        working.ChannelMode(index) != ChannelSettings::kModeNormal)
        return OfferProblem::ChannelManual;
    return OfferProblem::None;
}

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

void ApplySettingChange(const SettingChange& change, ControllerSettings& settings)
{
    const int index = change.channel - 1;
    const uint8_t value = static_cast<uint8_t>(change.value);
    switch (change.kind) {
    case SettingKind::SystemId:
        settings.SetSystemId(value);
        break;
    case SettingKind::PushTime:
        settings.SetRunSwitchPushTime(value);
        break;
    case SettingKind::SwitchLock:
        settings.SetChannelSwitchLock(change.value != 0);
        break;
    case SettingKind::DcOutput:
        settings.SetDcOutput(value);
        break;
    case SettingKind::ChannelManual:
        settings.SetChannelManual(index, change.value != 0);
        break;
    case SettingKind::ChannelOnDelay:
        settings.SetChannelOnDelay(index, value);
        break;
    case SettingKind::ChannelOffDelay:
        settings.SetChannelOffDelay(index, value);
        break;
    case SettingKind::IpAddress:
        settings.SetIpAddress(change.bytes.data());
        break;
    case SettingKind::Gateway:
        settings.SetGateway(change.bytes.data());
        break;
    case SettingKind::SubnetMask:
        settings.SetSubnetMask(change.bytes.data());
        break;
    case SettingKind::MacAddress:
        settings.SetMacAddress(change.bytes.data());
        break;
    }
}

std::vector<SettingWrite> PlanSettingWrites(const std::vector<SettingChange>& changes)
{
    std::vector<SettingWrite> writes;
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
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return name;
}
