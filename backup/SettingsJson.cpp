/*
 * Turns a controller's identity, status and settings into JSON, and turns the text of a backup
 * file back into checked setting changes and a plan for restoring them. Saving runs from
 * BackupFileText through BackupToJson and SettingsToJson to DumpJson; restoring runs from
 * BackupFromJson, which fills a BackupFile, to PlanRestore, which judges it against the connected
 * controller. CheckSettingRange is used in both directions, so a number left out on saving is one
 * that reading would refuse. Nothing is sent to the controller here. Both restore steps build
 * their result locally and assign it just before returning kBackupOk, so a refusal leaves the
 * caller's object as it was and explains itself in error.
 */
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
    // Stays false when the JSON type does not fit the kind, so the single message after the switch
    // covers both a wrong type and text that does not parse.
    bool ok = false;
    switch (change.kind) {
    case SettingKind::SystemId:
    case SettingKind::PushTime:
    case SettingKind::ChannelOnDelay:
    case SettingKind::ChannelOffDelay:
        ok = ReadInteger(value, change.value);
        break;
    case SettingKind::SwitchLock:
    case SettingKind::ChannelManual:
        // Only true and false are taken for on and off; 1 or "on" is refused.
        if (value.is_boolean()) {
            change.value = value.get<bool>() ? 1 : 0;
            ok = true;
        }
        break;
    case SettingKind::DcOutput:
        // Both forms are needed: SettingsToJson writes the mode's name when it has one and the
        // bare number otherwise.
        if (value.is_string())
            ok = ParseDcOutputMode(value.get<std::string>(), change.value);
        else
            ok = ReadInteger(value, change.value);
        break;
    case SettingKind::IpAddress:
    case SettingKind::Gateway:
    case SettingKind::SubnetMask:
        if (value.is_string()) {
            std::array<uint8_t, 4> octets{};
            ok = ParseIpAddress(value.get<std::string>(), octets);
            // The last two bytes are set to 0 because SettingChange compares all six, also for a
            // four-octet address.
            change.bytes = {octets[0], octets[1], octets[2], octets[3], 0, 0};
        }
        break;
    case SettingKind::MacAddress:
        if (value.is_string()) ok = ParseMacAddress(value.get<std::string>(), change.bytes);
        break;
    }
    if (!ok) {
        error = "\"" + key + "\" holds " + BriefJson(value) + ", which is not a valid " + SettingName(change);
        return false;
    }
    // A value can have the right type and still be out of range: a systemId of 300 passes
    // ReadInteger but lies beyond the 1 to 250 the controller takes. The change joins the list
    // only after both checks.
    const std::string range = CheckSettingRange(change);
    if (!range.empty()) {
        error = "\"" + key + "\": " + range;
        return false;
    }
    changes.push_back(change);
    return true;
}

// Returns true when there is a stranger among the keys, so true means refuse, the reverse of
// AddChange. It stops at the first one. The caller must have made sure that the value is an
// object, because it.key() throws for iterators of other types.
bool UnknownKeys(const Json& object, std::initializer_list<const char*> known, const std::string& where,
                 std::string& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* k : known) found = found || it.key() == k;
        if (!found) {
            error = "\"" + BriefText(it.key()) + "\" in " + where +
                    " is not a setting this program knows; remove it or correct its name";
            return true;
        }
    }
    return false;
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

// With forBackup false the numbers are shown as read, even those out of range. With it true they
// are dropped and, if leftOut is not null, added there for the caller to report. A dropped value
// has no key at all rather than a null, because BackupFromJson takes a missing key as "leave
// alone" but refuses a null.
Json SettingsToJson(const ControllerIdentity& identity, const ControllerSettings& settings, bool forBackup,
                    std::vector<SettingChange>* leftOut)
{
    // A backup keeps only what restore accepts: a value outside the page's range is left out.
    auto inRange = [&](SettingKind kind, int channel, int value) {
        if (!forBackup) return true;
        SettingChange change;
        change.kind = kind;
        change.channel = channel;
        change.value = value;
        if (CheckSettingRange(change).empty()) return true;
        if (leftOut) leftOut->push_back(change);
        return false;
    };
    Json j;
    if (inRange(SettingKind::SystemId, 0, settings.SystemId())) j["systemId"] = settings.SystemId();
    if (inRange(SettingKind::PushTime, 0, settings.RunSwitchPushTime())) j["pushTime"] = settings.RunSwitchPushTime();
    // inRange also records what it drops, so HasDcOutput must be asked first; otherwise a model
    // without the output could report a left-out DC mode.
    if (identity.HasDcOutput() && inRange(SettingKind::DcOutput, 0, settings.DcOutput())) {
        const char* name = DcOutputModeName(settings.DcOutput());
        if (name)
            j["dcOutput"] = name;
        else
            j["dcOutput"] = settings.DcOutput(); // not a mode the page writes: shown as the number
    }
    // The plain listing shows manual control whatever the firmware; a backup holds it only where
    // the controller supports it.
    const bool manual = !forBackup || identity.SupportsManualControl();
    Json channels = Json::array();
    for (int i = 0; i < ControllerSettings::kChannels; ++i) {
        Json c;
        c["channel"] = i + 1;
        if (manual) c["manual"] = settings.IsChannelManual(i);
        // The settings are read by index from 0, while a change carries the channel number from 1,
        // so i = 2 is checked and reported as channel 3. The entry is added even if both delays
        // are dropped.
        if (inRange(SettingKind::ChannelOnDelay, i + 1, settings.ChannelOnDelay(i)))
            c["onDelay"] = settings.ChannelOnDelay(i);
        if (inRange(SettingKind::ChannelOffDelay, i + 1, settings.ChannelOffDelay(i)))
            c["offDelay"] = settings.ChannelOffDelay(i);
        channels.push_back(c);
    }
    j["channels"] = channels;
    if (identity.HasNetwork()) {
        Json n;
        n["ip"] = FormatIpAddress(settings.IpAddress());
        n["gateway"] = FormatIpAddress(settings.Gateway());
        n["mask"] = FormatIpAddress(settings.SubnetMask());
        n["mac"] = FormatMacAddress(settings.MacAddress());
        j["network"] = n;
    }
    j["channelSwitchLock"] = settings.IsChannelSwitchLock();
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

// Checks from the outside in and stops at the first problem. The resulting changes follow the
// program's fixed order, not the order of keys in the file.
int BackupFromJson(const std::string& text, BackupFile& out, std::string& error)
{
    // Bounded before parsing: a deep value is refused without being built or walked.
    if (JsonNestingDepth(text, kMaxBackupNesting) > kMaxBackupNesting) {
        error = "the file nests its values deeper than " + std::to_string(kMaxBackupNesting) +
                " levels, which no backup does";
        return kBackupRefused;
    }
    // The false turns exceptions off, so bad syntax gives a discarded value instead of a throw.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "the file is not valid JSON";
        return kBackupRefused;
    }
    // Each key is tested with contains before it is read, since operator[] on a const object is
    // undefined for a missing key.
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
    // The pair may be missing altogether; hasModel then stays false and PlanRestore asks for
    // force. One without the other is refused.
    if (doc.contains("model") || doc.contains("modelCode")) {
        if (!doc.contains("model") || !doc["model"].is_string() || !doc.contains("modelCode") ||
            !ReadInteger(doc["modelCode"], file.modelCode) || file.modelCode < 0 || file.modelCode > 255) {
            error = "\"model\" must be the model name and \"modelCode\" a number from 0 to 255, both together";
            return kBackupRefused;
        }
        // Limited here because PlanRestore quotes the whole name in its mismatch message.
        if (doc["model"].get_ref<const std::string&>().size() > kMaxModelNameChars) {
            error = "\"model\" holds " + BriefJson(doc["model"]) + ", longer than any model name (" +
                    std::to_string(kMaxModelNameChars) + " characters)";
            return kBackupRefused;
        }
        file.model = doc["model"].get<std::string>();
        file.hasModel = true;
    }
    // For information only: a firmware value of another type is ignored, and neither this function
    // nor PlanRestore decides by it.
    if (doc.contains("firmware") && doc["firmware"].is_string())
        file.firmware = BriefText(doc["firmware"].get<std::string>());
    if (!doc.contains("settings") || !doc["settings"].is_object()) {
        error = "the file has no \"settings\" object";
        return kBackupRefused;
    }
    const Json& s = doc["settings"];
    // A misspelt key such as "systemID" would otherwise be passed over and its setting silently
    // not restored. Extra keys beside "settings" are not checked.
    if (UnknownKeys(s, {"systemId", "pushTime", "dcOutput", "channels", "network", "channelSwitchLock"}, "\"settings\"",
                    error))
        return kBackupRefused;

    std::vector<SettingChange>& changes = file.changes;
    auto add = [&](SettingKind kind, int channel, const Json& value, const std::string& key) {
        SettingChange change;
        change.kind = kind;
        change.channel = channel;
        return AddChange(changes, change, value, key, error);
    };
    // Block address order: 17, 18, 19, the channels from 32 on, the network area at 64, 112.
    if (s.contains("systemId") && !add(SettingKind::SystemId, 0, s["systemId"], "systemId")) return kBackupRefused;
    if (s.contains("pushTime") && !add(SettingKind::PushTime, 0, s["pushTime"], "pushTime")) return kBackupRefused;
    if (s.contains("dcOutput") && !add(SettingKind::DcOutput, 0, s["dcOutput"], "dcOutput")) return kBackupRefused;
    if (s.contains("channels")) {
        const Json& channels = s["channels"];
        if (!channels.is_array()) {
            error = "\"channels\" must be a list of channel objects";
            return kBackupRefused;
        }
        // Sorts the entries by channel number and reveals duplicates: null means not seen yet. The
        // pointers lead into doc, which must outlive them.
        const Json* byChannel[ControllerSettings::kChannels] = {};
        for (const Json& c : channels) {
            int number = 0;
            if (!c.is_object() || !c.contains("channel") || !ReadInteger(c["channel"], number) || number < 1 ||
                number > ControllerSettings::kChannels) {
                error = "every entry of \"channels\" needs a \"channel\" number from 1 to 8";
                return kBackupRefused;
            }
            if (byChannel[number - 1]) {
                error = "channel " + std::to_string(number) + " is listed twice in \"channels\"";
                return kBackupRefused;
            }
            if (UnknownKeys(c, {"channel", "manual", "onDelay", "offDelay"}, "channel " + std::to_string(number),
                            error))
                return kBackupRefused;
            byChannel[number - 1] = &c;
        }
        // A file listing channel 5 before channel 2 still gives the changes of 2 first. Within a
        // channel the order is manual, on delay, off delay, and a channel not listed is left
        // alone.
        for (int n = 1; n <= ControllerSettings::kChannels; ++n) {
            const Json* c = byChannel[n - 1];
            if (!c) continue;
            const std::string where = "channel " + std::to_string(n) + " ";
            if (c->contains("manual") && !add(SettingKind::ChannelManual, n, (*c)["manual"], where + "manual"))
                return kBackupRefused;
            if (c->contains("onDelay") && !add(SettingKind::ChannelOnDelay, n, (*c)["onDelay"], where + "onDelay"))
                return kBackupRefused;
            if (c->contains("offDelay") && !add(SettingKind::ChannelOffDelay, n, (*c)["offDelay"], where + "offDelay"))
                return kBackupRefused;
        }
    }
    if (s.contains("network")) {
        const Json& n = s["network"];
        if (!n.is_object()) {
            error = "\"network\" must be an object with ip, gateway, mask and mac";
            return kBackupRefused;
        }
        if (UnknownKeys(n, {"ip", "gateway", "mask", "mac"}, "\"network\"", error)) return kBackupRefused;
        if (n.contains("mac") && !add(SettingKind::MacAddress, 0, n["mac"], "network mac")) return kBackupRefused;
        if (n.contains("ip") && !add(SettingKind::IpAddress, 0, n["ip"], "network ip")) return kBackupRefused;
        if (n.contains("gateway") && !add(SettingKind::Gateway, 0, n["gateway"], "network gateway"))
            return kBackupRefused;
        if (n.contains("mask") && !add(SettingKind::SubnetMask, 0, n["mask"], "network mask")) return kBackupRefused;
    }
    if (s.contains("channelSwitchLock") &&
        !add(SettingKind::SwitchLock, 0, s["channelSwitchLock"], "channelSwitchLock"))
        return kBackupRefused;
    // Reached by an empty "settings" object, or by channel entries that hold nothing but their
    // number.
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
