#include "backup/SettingsJson.h"
#include "backup/BackupResult.h"
#include "backup/NetworkText.h"
#include <cstdint>
#include <cstdio>

namespace {

Json ChannelsStatusJson(const ControllerStatus& status)
{
    Json channels = Json::array();
    for (int i = 0; i < ControllerStatus::kChannels; ++i) {
        Json c;
        // The status calls count channels from 0, the JSON from 1: index 0 is written as channel
        // 1.
        c["channel"] = i + 1;
        c["on"] = status.IsChannelOn(i);
        c["lampOn"] = status.IsChannelLampOn(i);
        c["settingsLocked"] = status.IsChannelEditLocked(i);
        channels.push_back(c);
    }
    return channels;
}

// A JSON number that is a whole number (not a boolean, not a fraction).
bool ReadInteger(const Json& value, int& out)
{
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // numbers. Read as int64_t, 18446744073709551615 would turn into -1 and pass the bounds below.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > 1000000) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        // These bounds only keep the cast to int lossless; the real range of a setting is checked
        // afterwards by the caller. On false, out is not touched.
        if (v < -1000000 || v > 1000000) return false;
        out = static_cast<int>(v);
        return true;
    }
    // Besides strings, booleans and null, a number written as 3.0 ends here, since it parses as
    // floating point.
    return false;
}

// Adds one change after its type and range checks; false with error when it is refused.
bool AddChange(std::vector<SettingChange>& changes, SettingChange change, const Json& value, const std::string& key,
               std::string& error)
{
    const SettingRow& row = SettingRowOf(change.kind);
    bool ok = false;
    switch (row.form) {
    case SettingForm::Number:
        ok = ReadInteger(value, change.value);
        break;
    case SettingForm::OnOff:
        if (value.is_boolean()) {
            change.value = value.get<bool>() ? 1 : 0;
            ok = true;
        }
        break;
    case SettingForm::Mode:
        if (value.is_string())
            ok = ParseSettingMode(row, value.get<std::string>(), change.value);
        else
            ok = ReadInteger(value, change.value);
        break;
    case SettingForm::Octets:
        if (value.is_string()) {
            std::array<uint8_t, 4> octets{};
            ok = ParseIpAddress(value.get<std::string>(), octets);
            change.bytes = {octets[0], octets[1], octets[2], octets[3], 0, 0};
        }
        break;
    case SettingForm::Mac:
        if (value.is_string()) ok = ParseMacAddress(value.get<std::string>(), change.bytes);
        break;
    }
    if (!ok) {
        error = "\"" + key + "\" holds " + BriefJson(value) + ", which is not a valid " + SettingName(change);
        return false;
    }
    const std::string range = CheckSettingRange(change);
    if (!range.empty()) {
        error = "\"" + key + "\": " + range;
        return false;
    }
    changes.push_back(change);
    return true;
}

bool UnknownKeys(const Json& object, const std::vector<std::string>& known, const std::string& where,
                 std::string& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const std::string& k : known) found = found || it.key() == k;
        if (!found) {
            error = "\"" + BriefText(it.key()) + "\" in " + where +
                    " is not a setting this program knows; remove it or correct its name";
            return true;
        }
    }
    return false;
}

// The keys a backup file may hold in one place of its "settings": the group's settings, and
// at the top the two groups; in a channel entry its number.
std::vector<std::string> KnownKeys(SettingGroup group)
{
    std::vector<std::string> keys;
    if (group == SettingGroup::Channel) keys.push_back(kBackupChannelNumberKey);
    for (const SettingRow& row : kSettingsTable)
        if (row.group == group) keys.push_back(row.backupKey);
    if (group == SettingGroup::Root) {
        keys.push_back(kBackupChannelsKey);
        keys.push_back(kBackupNetworkKey);
    }
    return keys;
}

// The setting's value as a backup file and `show --json` write it.
Json SettingJson(const ControllerSettings& settings, const SettingRow& row, int channelIndex)
{
    const uint8_t* bytes = SettingBytes(settings, row, channelIndex);
    switch (row.form) {
    case SettingForm::Number:
        return SettingValue(settings, row, channelIndex);
    case SettingForm::OnOff:
        return SettingValue(settings, row, channelIndex) != 0;
    case SettingForm::Mode: {
        const int value = SettingValue(settings, row, channelIndex);
        const char* name = SettingModeName(row, value);
        if (name) return name;
        return value; // not a mode the page writes: shown as the number
    }
    case SettingForm::Octets:
        return bytes ? FormatIpAddress(bytes) : std::string();
    case SettingForm::Mac:
        return bytes ? FormatMacAddress(bytes) : std::string();
    }
    return Json();
}

} // namespace

// The replace handler writes invalid UTF-8 as the replacement character, where the library's
// default would throw. An indent of -1 gives a single line.
std::string DumpJson(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Shortens by characters, not bytes, so that a cut does not split a UTF-8 sequence. Each round
// takes one byte and then its continuation bytes (10xxxxxx): C3 A9 counts as one character. Text
// of exactly kMaxQuotedChars characters comes back whole, without the dots.
std::string BriefText(const std::string& text)
{
    size_t at = 0;
    size_t chars = 0;
    while (at < text.size() && chars < kMaxQuotedChars) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++chars;
    }
    return at < text.size() ? text.substr(0, at) + "..." : text;
}

std::string BriefJson(const Json& value)
{
    // Only scalars are ever serialised here: dumping a nested value walks it recursively.
    const std::string entries = std::to_string(value.size()) + (value.size() == 1 ? " entry" : " entries");
    // Containers are described by their size alone: [1,2] becomes "a list with 2 entries".
    if (value.is_array()) return "a list with " + entries;
    if (value.is_object()) return "an object with " + entries;
    if (value.is_string()) {
        // Dumping escapes quotes and control characters, so a line break in the file's text shows
        // as \n in a message. The outer quotes come off before shortening and go back on
        // afterwards, so a shortened string is still closed.
        const std::string quoted = DumpJson(value, -1);
        return "\"" + BriefText(quoted.substr(1, quoted.size() - 2)) + "\"";
    }
    return BriefText(DumpJson(value, -1));
}

// Finds the depth by scanning the characters, without recursion or building values: {"a":[1]}
// gives 2. It does not check that brackets match in kind; that is left to the parser. Once the
// limit is passed it stops and returns that depth, so the result is then not the full depth of the
// text.
int JsonNestingDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The single = is an assignment: it records a new maximum, which is then compared with
            // the limit.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket must not take the depth below 0, or later opening brackets
            // would be undercounted.
            --depth;
        }
    }
    return deepest;
}

Json IdentityToJson(const ControllerIdentity& identity)
{
    Json j;
    // j starts as null and becomes an object with this first key.
    j["model"] = PrintableModelName(identity);
    j["modelCode"] = identity.ModelCode();
    j["firmware"] = FirmwareVersionText(identity);
    j["dcOutput"] = identity.HasDcOutput();
    j["network"] = identity.HasNetwork();
    j["manualControl"] = identity.SupportsManualControl();
    return j;
}

Json StatusToJson(const ControllerStatus& status)
{
    Json j;
    j["run"] = status.IsRunOn();
    j["bypass"] = status.IsBypassOn();
    j["runLampBlinking"] = status.IsRunLampBlinking();
    j["channels"] = ChannelsStatusJson(status);
    return j;
}

Json SettingsToJson(const ControllerIdentity& identity, const ControllerSettings& settings, bool forBackup,
                    std::vector<SettingChange>* leftOut)
{
    // What the page shows, or for a backup what the page can write on this controller, and of
    // that only what restore accepts: a value outside the page's range is left out.
    auto kept = [&](const SettingRow& row, int channelIndex) {
        if (!forBackup) return IsSettingShown(row, identity);
        if (!IsSettingOffered(row, identity)) return false;
        const SettingChange change = RecordedSetting(settings, row.kind, channelIndex);
        if (CheckSettingRange(change).empty()) return true;
        if (leftOut) leftOut->push_back(change);
        return false;
    };
    // The top of the object in block address order, each group where its first setting lies;
    // inside a group the table's order.
    auto group = [&](SettingGroup g, int channelIndex) {
        Json j = Json::object();
        if (g == SettingGroup::Channel) j[kBackupChannelNumberKey] = channelIndex + 1;
        for (const SettingRow& row : kSettingsTable)
            if (row.group == g && kept(row, channelIndex)) j[row.backupKey] = SettingJson(settings, row, channelIndex);
        return j;
    };
    Json j;
    bool channelsDone = false;
    bool networkDone = false;
    for (const SettingRow* row : SettingRowsByAddress()) {
        if (row->group == SettingGroup::Root) {
            if (kept(*row, 0)) j[row->backupKey] = SettingJson(settings, *row, 0);
        } else if (row->group == SettingGroup::Channel && !channelsDone) {
            channelsDone = true;
            Json channels = Json::array();
            for (int i = 0; i < ControllerSettings::kChannels; ++i) channels.push_back(group(SettingGroup::Channel, i));
            j[kBackupChannelsKey] = channels;
        } else if (row->group == SettingGroup::Network && !networkDone) {
            networkDone = true;
            const Json network = group(SettingGroup::Network, 0);
            if (!network.empty()) j[kBackupNetworkKey] = network;
        }
    }
    return j;
}

// Wraps the settings in the fields that BackupFromJson checks first. The model name is stored in
// its printable form because PlanRestore compares it with the same form of the connected
// controller's name.
Json BackupToJson(const ControllerIdentity& identity, const ControllerSettings& settings,
                  std::vector<SettingChange>* leftOut)
{
    Json j;
    j["format"] = kBackupFormat;
    j["version"] = kBackupVersion;
    j["model"] = PrintableModelName(identity);
    j["modelCode"] = identity.ModelCode();
    j["firmware"] = FirmwareVersionText(identity);
    j["settings"] = SettingsToJson(identity, settings, true, leftOut);
    return j;
}

std::string BackupFileText(const ControllerIdentity& identity, const ControllerSettings& settings,
                           std::vector<SettingChange>* leftOut)
{
    return DumpJson(BackupToJson(identity, settings, leftOut)) + "\n";
}

int BackupFromJson(const std::string& text, BackupFile& out, std::string& error)
{
    // Bounded before parsing: a deep value is refused without being built or walked.
    if (JsonNestingDepth(text, kMaxBackupNesting) > kMaxBackupNesting) {
        error = "the file nests its values deeper than " + std::to_string(kMaxBackupNesting) +
                " levels, which no backup does";
        return kBackupRefused;
    }
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "the file is not valid JSON";
        return kBackupRefused;
    }
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != kBackupFormat) {
        error = std::string("the file is not a tavro-cli backup (its \"format\" is not \"") + kBackupFormat + "\")";
        return kBackupRefused;
    }
    int version = 0;
    if (!doc.contains("version") || !ReadInteger(doc["version"], version) || version != kBackupVersion) {
        error = "the file is a backup of another version; this program reads version " + std::to_string(kBackupVersion);
        return kBackupRefused;
    }
    BackupFile file;
    if (doc.contains("model") || doc.contains("modelCode")) {
        if (!doc.contains("model") || !doc["model"].is_string() || !doc.contains("modelCode") ||
            !ReadInteger(doc["modelCode"], file.modelCode) || file.modelCode < 0 || file.modelCode > 255) {
            error = "\"model\" must be the model name and \"modelCode\" a number from 0 to 255, both together";
            return kBackupRefused;
        }
        if (doc["model"].get_ref<const std::string&>().size() > kMaxModelNameChars) {
            error = "\"model\" holds " + BriefJson(doc["model"]) + ", longer than any model name (" +
                    std::to_string(kMaxModelNameChars) + " characters)";
            return kBackupRefused;
        }
        file.model = doc["model"].get<std::string>();
        file.hasModel = true;
    }
    if (doc.contains("firmware") && doc["firmware"].is_string())
        file.firmware = BriefText(doc["firmware"].get<std::string>());
    if (!doc.contains("settings") || !doc["settings"].is_object()) {
        error = "the file has no \"settings\" object";
        return kBackupRefused;
    }
    const Json& s = doc["settings"];
    if (UnknownKeys(s, KnownKeys(SettingGroup::Root), "\"settings\"", error)) return kBackupRefused;

    std::vector<SettingChange>& changes = file.changes;
    auto add = [&](const SettingRow& row, int channel, const Json& object, const std::string& where) {
        if (!object.contains(row.backupKey)) return true;
        SettingChange change;
        change.kind = row.kind;
        change.channel = channel;
        return AddChange(changes, change, object[row.backupKey], where + row.backupKey, error);
    };
    // Block address order: each group is read where its first setting lies.
    bool channelsDone = false;
    bool networkDone = false;
    for (const SettingRow* row : SettingRowsByAddress()) {
        if (row->group == SettingGroup::Root) {
            if (!add(*row, 0, s, "")) return kBackupRefused;
        } else if (row->group == SettingGroup::Channel && !channelsDone) {
            channelsDone = true;
            if (!s.contains(kBackupChannelsKey)) continue;
            const Json& channels = s[kBackupChannelsKey];
            if (!channels.is_array()) {
                error = "\"channels\" must be a list of channel objects";
                return kBackupRefused;
            }
            const Json* byChannel[ControllerSettings::kChannels] = {};
            for (const Json& c : channels) {
                int number = 0;
                if (!c.is_object() || !c.contains(kBackupChannelNumberKey) ||
                    !ReadInteger(c[kBackupChannelNumberKey], number) || number < 1 ||
                    number > ControllerSettings::kChannels) {
                    error = "every entry of \"channels\" needs a \"channel\" number from 1 to 8";
                    return kBackupRefused;
                }
                if (byChannel[number - 1]) {
                    error = "channel " + std::to_string(number) + " is listed twice in \"channels\"";
                    return kBackupRefused;
                }
                if (UnknownKeys(c, KnownKeys(SettingGroup::Channel), "channel " + std::to_string(number), error))
                    return kBackupRefused;
                byChannel[number - 1] = &c;
            }
            for (int n = 1; n <= ControllerSettings::kChannels; ++n) {
                const Json* c = byChannel[n - 1];
                if (!c) continue;
                for (const SettingRow* channelRow : SettingRowsByAddress())
                    if (channelRow->group == SettingGroup::Channel &&
                        !add(*channelRow, n, *c, "channel " + std::to_string(n) + " "))
                        return kBackupRefused;
            }
        } else if (row->group == SettingGroup::Network && !networkDone) {
            networkDone = true;
            if (!s.contains(kBackupNetworkKey)) continue;
            const Json& n = s[kBackupNetworkKey];
            std::vector<std::string> keys = KnownKeys(SettingGroup::Network);
            if (!n.is_object()) {
                const std::string last = keys.back();
                keys.pop_back();
                std::string list;
                for (const std::string& k : keys) list += (list.empty() ? "" : ", ") + k;
                error = "\"network\" must be an object with " + list + " and " + last;
                return kBackupRefused;
            }
            if (UnknownKeys(n, keys, "\"network\"", error)) return kBackupRefused;
            for (const SettingRow* networkRow : SettingRowsByAddress())
                if (networkRow->group == SettingGroup::Network && !add(*networkRow, 0, n, "network "))
                    return kBackupRefused;
        }
    }
    if (file.changes.empty()) {
        error = "the file holds no setting to restore";
        return kBackupRefused;
    }
    out = file;
    return kBackupOk;
}

// Sorts the file's changes into those to write and those to skip with a reason. The force flag
// lifts only the model comparison; what the controller offers is still checked.
int PlanRestore(const BackupFile& file, const ControllerIdentity& identity, const ControllerStatus& status, bool force,
                RestorePlan& plan, std::string& error)
{
    const std::string model = PrintableModelName(identity);
    char code[8];
    snprintf(code, sizeof code, "0x%02X", unsigned(identity.ModelCode()));
    if (!force) {
        if (!file.hasModel) {
            error = "the file names no model; add --force to write it to this power sequencer (" + model + ") anyway";
            return kBackupRefused;
        }
        // Name and code must both match, so the same name with another code is refused too.
        if (file.model != model || file.modelCode != identity.ModelCode()) {
            char fileCode[8];
            // The mask keeps the code to two hex digits, so the text fits the buffer whatever the
            // int holds.
            snprintf(fileCode, sizeof fileCode, "0x%02X", unsigned(file.modelCode & 0xFF));
            error = "the file is a backup of model " + file.model + " (model code " + fileCode +
                    "), but this power sequencer is " + model + " (model code " + code +
                    "); nothing was written. Add --force to write it anyway";
            return kBackupRefused;
        }
    }
    RestorePlan result;
    // Fills the place of the working settings, which matter for refusing delays under manual
    // control; the false passed below turns that refusal off.
    const ControllerSettings unused{};
    for (const SettingChange& change : file.changes) {
        const OfferProblem problem = CheckSettingOffered(change, identity, status, unused, false);
        // A locked channel stops the whole restore, even after other changes were accepted, while
        // other problems skip just their own change. A forced backup with a DC mode, on a
        // controller without that output, puts dcOutput in skipped and still plans the rest.
        if (problem == OfferProblem::ChannelLocked) {
            error = OfferProblemText(problem, change, identity) + "; nothing was written";
            return kBackupRefused;
        }
        if (problem != OfferProblem::None)
            result.skipped.emplace_back(change, OfferProblemText(problem, change, identity));
        else
            result.writes.push_back(change);
    }
    plan = result;
    return kBackupOk;
}
