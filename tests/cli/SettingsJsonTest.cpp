/*
 * Checks the way of settings from a controller's record into a backup file and back. BackupToJson
 * turns identity and settings into JSON, DumpJson makes the text, BackupFromJson reads it into a
 * list of changes, and PlanRestore sorts these into writes and skipped ones for the controller at
 * hand. A backup must always be readable again, so values that a restore would refuse are left out
 * when it is made. A bad file is refused as a whole with a short reason and gives no changes. The
 * remaining cases cover the JSON of status and identity and the helpers for nesting depth,
 * shortened text and dumping.
 */
#include "cli/ExitCode.h"
#include "backup/SettingsJson.h"
#include "tests/support/IdentityRecord.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// The firmware is 2.5.6 with `fourth` as its last number: 1 has manual control of the channels, 0
// does not.
ControllerIdentity Identity(const char* name, uint8_t code, uint8_t fourth = 1)
{
    return MakeIdentity(name, code, 2, 5, 6, fourth);
}

ControllerSettings SampleSettings()
{
    // The record starts zeroed because a later test compares it as raw memory.
    ControllerSettings s{};
    s.systemId = 42;
    s.runSwitchPushTime = 4;
    s.dcOutputMode = 2;
    // The delays differ from channel to channel and between on and off, so a mixed-up channel or
    // field is noticed: channel 8 gets 17 and 207. Channel 2 alone is manual, stored as mode 2.
    for (int i = 0; i < 8; ++i) {
        s.channels[i].mode = i == 1 ? 2 : 0;
        s.channels[i].onDelay = static_cast<uint8_t>(10 + i);
        s.channels[i].offDelay = static_cast<uint8_t>(200 + i);
    }
    const uint8_t mac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    memcpy(s.macAddress, mac, 6);
    const uint8_t ip[4] = {10, 0, 0, 20}, gw[4] = {10, 0, 0, 1}, mask[4] = {255, 255, 0, 0};
    memcpy(s.ipAddress, ip, 4);
    memcpy(s.gateway, gw, 4);
    memcpy(s.subnetMask, mask, 4);
    // This byte is not a setting and does not appear in a backup. It is given a value other than 0
    // so that a test can tell whether it is left alone.
    s.reserved70 = 0xA5;
    // Bit 0 is the channel switch lock. The other two bits are not part of a backup either.
    s.optionFlags = 0x07;
    return s;
}

// The settings a change list leaves in a record that starts as `start`.
ControllerSettings Applied(ControllerSettings start, const std::vector<SettingChange>& changes)
{
    // `start` is a copy, so the caller's record stays as it was.
    for (const SettingChange& c : changes) ApplySettingChange(c, start);
    return start;
}

// `model` is pasted in as it stands and must bring its own closing comma; an empty text gives a
// file that names no model. The code 56 is 0x38, written in decimal because JSON has no
// hexadecimal numbers.
std::string BackupText(const char* settingsJson, const char* model = "\"model\": \"ZE-8CH-FODN\", \"modelCode\": 56,")
{
    return std::string("{\"format\": \"tavro-cli-backup\", \"version\": 1, ") + model +
           " \"settings\": " + settingsJson + "}";
}

} // namespace

TEST(CliSettingsJson, BackupHoldsModelFirmwareAndEveryWritableSetting)
{
    const Json j = BackupToJson(Identity("ZE-8CH-FODN", 0x38), SampleSettings());
    EXPECT_EQ(j["format"], "tavro-cli-backup");
    EXPECT_EQ(j["version"], 1);
    EXPECT_EQ(j["model"], "ZE-8CH-FODN");
    EXPECT_EQ(j["modelCode"], 0x38);
    EXPECT_EQ(j["firmware"], "2.5.6.1");
    const Json& s = j["settings"];
    EXPECT_EQ(s["systemId"], 42);
    EXPECT_EQ(s["pushTime"], 4);
    EXPECT_EQ(s["dcOutput"], "linked-to-power");
    EXPECT_EQ(s["channelSwitchLock"], true);
    ASSERT_EQ(s["channels"].size(), 8u);
    // The array index counts from 0 but the "channel" member from 1, so entry 1 is channel 2.
    EXPECT_EQ(s["channels"][1]["channel"], 2);
    EXPECT_EQ(s["channels"][1]["manual"], true);
    EXPECT_EQ(s["channels"][7]["onDelay"], 17);
    EXPECT_EQ(s["channels"][7]["offDelay"], 207);
    EXPECT_EQ(s["network"]["ip"], "10.0.0.20");
    EXPECT_EQ(s["network"]["gateway"], "10.0.0.1");
    EXPECT_EQ(s["network"]["mask"], "255.255.0.0");
    EXPECT_EQ(s["network"]["mac"], "02:1A:2B:3C:4D:5E");
}

TEST(CliSettingsJson, BackupLeavesOutWhatTheControllerDoesNotOffer)
{
    // The sample record holds DC output and network values for this model as well. What is left
    // out follows from the identity, not from the values.
    const Json plain = BackupToJson(Identity("ZE-8CH", 0x31), SampleSettings())["settings"];
    EXPECT_FALSE(plain.contains("dcOutput"));
    EXPECT_FALSE(plain.contains("network"));
    EXPECT_TRUE(plain["channels"][0].contains("manual"));
    const Json old = BackupToJson(Identity("ZE-8CH-FON", 0x39, 0), SampleSettings())["settings"];
    EXPECT_FALSE(old["channels"][0].contains("manual"));
    EXPECT_TRUE(old.contains("network"));
    // What the page shows is not cut down for the firmware.
    EXPECT_TRUE(
        SettingsToJson(Identity("ZE-8CH-FON", 0x39, 0), SampleSettings(), false)["channels"][0].contains("manual"));
}

TEST(CliSettingsJson, BackupReadBackGivesTheSameSettings)
{
    const ControllerIdentity id = Identity("ZE-8CH-FODN", 0x38);
    const ControllerSettings original = SampleSettings();
    BackupFile file;
    std::string error;
    // Goes through the text form as a real file would, not just through the JSON object.
    ASSERT_EQ(BackupFromJson(DumpJson(BackupToJson(id, original)), file, error), kExitOk) << error;
    EXPECT_TRUE(file.hasModel);
    EXPECT_EQ(file.model, "ZE-8CH-FODN");
    EXPECT_EQ(file.modelCode, 0x38);
    EXPECT_EQ(file.firmware, "2.5.6.1");
    // 3 + 8 * 3 + 4 network + 1 lock
    EXPECT_EQ(file.changes.size(), 32u);

    // Starts from a nearly empty record, so that a setting missing from the backup would show up
    // as a difference. The reserved byte and option bits 1 and 2 are preset because no change
    // writes them; the lock then turns 0x06 into 0x07.
    ControllerSettings other{};
    other.reserved70 = 0xA5;
    other.optionFlags = 0x06;
    const ControllerSettings restored = Applied(other, file.changes);
    // Compares the whole record at once, including the bytes that the restore must not touch.
    EXPECT_EQ(memcmp(&restored, &original, sizeof restored), 0);

    // In block address order, so the writes go out as the page's fields lie.
    int last = 0;
    // Equal addresses are allowed; the order must just never go back.
    for (const SettingChange& c : file.changes) {
        EXPECT_LE(last, SettingBlockAddress(c));
        last = SettingBlockAddress(c);
    }
}

TEST(CliSettingsJson, AFileMayHoldOnlySomeSettings)
{
    BackupFile file;
    std::string error;
    // An off delay of 0 is a given value and makes a change; settings that are not in the file
    // make none.
    ASSERT_EQ(
        BackupFromJson(BackupText(R"({"systemId": 9, "channels": [{"channel": 4, "offDelay": 0}]})"), file, error),
        kExitOk)
        << error;
    ASSERT_EQ(file.changes.size(), 2u);
    EXPECT_EQ(file.changes[0].kind, SettingKind::SystemId);
    EXPECT_EQ(file.changes[1].kind, SettingKind::ChannelOffDelay);
    EXPECT_EQ(file.changes[1].channel, 4);
    // The DC output may be given by number as well as by name. `file` is used a second time on
    // purpose: reading must replace the model and the changes of the file before.
    ASSERT_EQ(BackupFromJson(BackupText(R"({"dcOutput": 1})", ""), file, error), kExitOk) << error;
    EXPECT_FALSE(file.hasModel);
    EXPECT_EQ(file.changes[0].value, 1);
}

TEST(CliSettingsJson, BadFilesAreRefusedWithTheReason)
{
    // `text` is a std::string and not a pointer, because BackupText returns a temporary that would
    // be gone before the loop runs. Among the rows, JSON types are not converted: "7", 7.5 and
    // true are no system ids, and 1 is no lock state. Unknown names are refused instead of
    // skipped, so that a misspelt setting does not go unnoticed.
    struct Case {
        std::string text;
        const char* mentions;
    } cases[] = {
        {"not json", "not valid JSON"},
        {"[1, 2]", "not a tavro-cli backup"},
        {R"({"format": "other", "version": 1, "settings": {}})", "not a tavro-cli backup"},
        {R"({"format": "tavro-cli-backup", "version": 2, "settings": {}})", "another version"},
        {R"({"format": "tavro-cli-backup", "version": 1})", "no \"settings\""},
        {BackupText(R"({"systemId": 0})"), "1 to 250"},
        {BackupText(R"({"systemId": 251})"), "1 to 250"},
        {BackupText(R"({"systemId": "7"})"), "not a valid system id"},
        {BackupText(R"({"systemId": 7.5})"), "not a valid system id"},
        {BackupText(R"({"systemId": true})"), "not a valid system id"},
        {BackupText(R"({"pushTime": 11})"), "0 to 10"},
        {BackupText(R"({"dcOutput": "sometimes"})"), "DC output mode"},
        {BackupText(R"({"dcOutput": 3})"), "0 to 2"},
        {BackupText(R"({"channelSwitchLock": 1})"), "channel switch lock"},
        {BackupText(R"({"sytemId": 7})"), "\"sytemId\""},
        {BackupText(R"({"channels": {"channel": 1}})"), "list of channel objects"},
        {BackupText(R"({"channels": [{"channel": 9, "onDelay": 1}]})"), "from 1 to 8"},
        {BackupText(R"({"channels": [{"onDelay": 1}]})"), "from 1 to 8"},
        {BackupText(R"({"channels": [{"channel": 1}, {"channel": 1}]})"), "listed twice"},
        {BackupText(R"({"channels": [{"channel": 1, "onDelay": 241}]})"), "0 to 240"},
        {BackupText(R"({"channels": [{"channel": 1, "delay": 1}]})"), "\"delay\""},
        {BackupText(R"({"network": {"ip": "10.0.0.300"}})"), "IP address"},
        {BackupText(R"({"network": {"mac": "zz"}})"), "MAC address"},
        {BackupText(R"({"network": {"dns": "1.1.1.1"}})"), "\"dns\""},
        {BackupText(R"({})", "\"model\": \"X\","), "both together"},
        {BackupText(R"({})"), "no setting to restore"},
        {BackupText(R"({"channels": []})"), "no setting to restore"},
        {BackupText(R"({"channels": [{"channel": 2}]})"), "no setting to restore"},
        {BackupText(R"({"systemId": 1})", "\"model\": \"ZE-8CH-FODN-AND-MUCH-MORE\", \"modelCode\": 56,"),
         "longer than any model name"},
    };
    for (const Case& c : cases) {
        BackupFile file;
        std::string error;
        EXPECT_EQ(BackupFromJson(c.text, file, error), kExitRefused) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        // The list must stay empty even when the error comes late in the file, so a caller never
        // gets half of a backup.
        EXPECT_TRUE(file.changes.empty());
    }
}

// Hostile files: nesting is refused before anything is built, and no error message quotes a
// whole value or name, however large.
TEST(CliSettingsJson, DeepOrHugeValuesAreRefusedWithAShortMessage)
{
    // Far longer than a message may be, so quoting it whole in any error would break the limit of
    // 200 bytes checked below.
    const std::string huge(200000, 'x');
    // Closed properly, so that the depth alone is the reason for the refusal.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string text;
        const char* mentions;
    } cases[] = {
        {deep, "deeper than 16 levels"},
        {BackupText(("{\"systemId\": " + deep + "}").c_str()), "deeper than 16 levels"},
        {BackupText(R"({"systemId": [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]})"), "deeper than 16 levels"},
        {BackupText(("{\"systemId\": [\"" + huge + "\", 2]}").c_str()), "holds a list with 2 entries"},
        {BackupText(("{\"systemId\": {\"" + huge + "\": 1}}").c_str()), "holds an object with 1 entry"},
        {BackupText(("{\"systemId\": \"" + huge + "\"}").c_str()), "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
        {BackupText(("{\"" + huge + "\": 1}").c_str()), "xxxx...\" in \"settings\""},
        {BackupText(R"({"systemId": 1})", ("\"model\": \"" + huge + "\", \"modelCode\": 56,").c_str()),
         "longer than any model name"},
    };
    for (const Case& c : cases) {
        BackupFile file;
        std::string error;
        // The failure output is cut as well; the texts run to 200,000 characters.
        EXPECT_EQ(BackupFromJson(c.text, file, error), kExitRefused) << c.text.substr(0, 80);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
    }
}

TEST(CliSettingsJson, NestingIsCountedOutsideStringsOnly)
{
    // The depth counts lists and objects alike: {"a": [1, {"b": []}]} opens an object, a list, an
    // object and a list, which makes 4.
    struct Case {
        const char* text;
        int depth;
    } cases[] = {
        {"", 0},         {"1", 0},
        {"[]", 1},       {"{\"a\": [1, {\"b\": []}]}", 4},
        {"\"[[[[\"", 0}, {"[\"\\\"[[[\"]", 1}, // an escaped quote does not end the string
        {"]]][", 1},                           // closing brackets never count below zero
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNestingDepth(c.text, 16), c.depth) << c.text;
    // The result is the limit plus one, here 17, however deep the text goes on. A caller can thus
    // tell "too deep" from a depth of exactly 16.
    EXPECT_EQ(JsonNestingDepth(std::string(1000, '['), 16), 17) << "counting stops past the limit";
}

TEST(CliSettingsJson, BriefTextCutsAtWholeCharacters)
{
    EXPECT_EQ(BriefText("short"), "short");
    // Exactly 40 characters are still kept whole. The dots come on top of the 40, so a cut text is
    // 43 characters long.
    EXPECT_EQ(BriefText(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(BriefText(std::string(41, 'a')), std::string(40, 'a') + "...");
    // 41 Hangul syllables of three bytes each: 40 whole ones are kept.
    std::string hangul;
    for (int i = 0; i < 41; ++i) hangul += "\xEA\xB0\x80";
    // The limit counts characters, not bytes: 40 syllables are 120 bytes. A cut after 40 bytes
    // would split the fourteenth syllable and leave broken UTF-8.
    EXPECT_EQ(BriefText(hangul), hangul.substr(0, 120) + "...");
}

// A controller may hold values the page never writes (noise, an older tool); a backup leaves
// them out, names them, and is itself a file that restore accepts.
TEST(CliSettingsJson, BackupLeavesOutValuesRestoreWouldRefuse)
{
    ControllerSettings s = SampleSettings();
    // Each of the four values is outside what a restore takes: the system id starts at 1, the DC
    // output mode ends at 2 and the delays end at 240.
    s.systemId = 0;
    s.dcOutputMode = 7;
    s.channels[2].onDelay = 250;
    s.channels[5].offDelay = 255;
    const ControllerIdentity id = Identity("ZE-8CH-FODN", 0x38);
    std::vector<SettingChange> leftOut;
    const Json j = BackupToJson(id, s, &leftOut);
    // Listed in the order of the record, with channel numbers from 1: entry 2 is reported as
    // channel 3 and entry 5 as channel 6. The value found is kept in the change, so it can be
    // named to the user.
    ASSERT_EQ(leftOut.size(), 4u);
    EXPECT_EQ(leftOut[0].kind, SettingKind::SystemId);
    EXPECT_EQ(leftOut[1].kind, SettingKind::DcOutput);
    EXPECT_EQ(leftOut[1].value, 7);
    EXPECT_EQ(leftOut[2].kind, SettingKind::ChannelOnDelay);
    EXPECT_EQ(leftOut[2].channel, 3);
    EXPECT_EQ(leftOut[3].kind, SettingKind::ChannelOffDelay);
    EXPECT_EQ(leftOut[3].channel, 6);
    EXPECT_FALSE(j["settings"].contains("systemId"));
    EXPECT_FALSE(j["settings"].contains("dcOutput"));
    EXPECT_FALSE(j["settings"]["channels"][2].contains("onDelay"));
    // Just the bad value goes; the channel's entry and its good settings stay.
    EXPECT_TRUE(j["settings"]["channels"][2].contains("offDelay"));

    BackupFile file;
    std::string error;
    ASSERT_EQ(BackupFromJson(DumpJson(j), file, error), kExitOk) << error;
    // The full backup makes 32 changes and four were left out, so 28 remain.
    EXPECT_EQ(file.changes.size(), 32u - 4u);
    // What the page shows is not cut down.
    EXPECT_EQ(SettingsToJson(id, s, false)["systemId"], 0);
    // With false as its last argument, SettingsToJson gives the raw values, in range or not.
    EXPECT_EQ(SettingsToJson(id, s, false)["dcOutput"], 7);
}

TEST(CliSettingsJson, RestoreRefusesAnotherModelUnlessForced)
{
    BackupFile file;
    std::string error;
    ASSERT_EQ(BackupFromJson(DumpJson(BackupToJson(Identity("ZE-8CH-FODN", 0x38), SampleSettings())), file, error),
              kExitOk);
    RestorePlan plan;
    const ControllerStatus status{};
    EXPECT_EQ(PlanRestore(file, Identity("ZE-8CH-FODN", 0x38), status, false, plan, error), kExitOk) << error;
    // There is one entry for each change, 32 here, so the four network settings are still separate
    // at this point.
    EXPECT_EQ(plan.writes.size(), file.changes.size());
    EXPECT_TRUE(plan.skipped.empty());

    // Another name, or the same name with another model code.
    for (const ControllerIdentity& other : {Identity("ZE-8CH", 0x31), Identity("ZE-8CH-FODN", 0x37)}) {
        plan = RestorePlan{};
        EXPECT_EQ(PlanRestore(file, other, status, false, plan, error), kExitRefused);
        EXPECT_NE(error.find("--force"), std::string::npos) << error;
        EXPECT_TRUE(plan.writes.empty());
    }
    // Forced onto a model without DC output and network: those are skipped with the reason.
    ASSERT_EQ(PlanRestore(file, Identity("ZE-8CH", 0x31), status, true, plan, error), kExitOk);
    // Five changes do not fit this model: the DC output and the four network settings. The other
    // 27 are still planned.
    EXPECT_EQ(plan.writes.size(), file.changes.size() - 5);
    // Each skipped entry pairs the change with the reason to show for it. The order is that of the
    // file, so the DC output comes before the network.
    ASSERT_EQ(plan.skipped.size(), 5u);
    EXPECT_EQ(plan.skipped[0].first.kind, SettingKind::DcOutput);
    EXPECT_NE(plan.skipped[0].second.find("no DC output"), std::string::npos);
    EXPECT_NE(plan.skipped[1].second.find("no network port"), std::string::npos);
}

TEST(CliSettingsJson, RestoreOntoOlderFirmwareSkipsManualControl)
{
    BackupFile file;
    std::string error;
    ASSERT_EQ(BackupFromJson(DumpJson(BackupToJson(Identity("ZE-8CH", 0x31), SampleSettings())), file, error), kExitOk);
    RestorePlan plan;
    // Model name and code match, so no force is needed; the older firmware costs just the manual
    // setting of each of the eight channels.
    ASSERT_EQ(PlanRestore(file, Identity("ZE-8CH", 0x31, 0), ControllerStatus{}, false, plan, error), kExitOk);
    EXPECT_EQ(plan.skipped.size(), 8u);
    for (const auto& s : plan.skipped) EXPECT_EQ(s.first.kind, SettingKind::ChannelManual);
}

TEST(CliSettingsJson, RestoreRefusesAChannelTheControllerLocks)
{
    BackupFile file;
    std::string error;
    ASSERT_EQ(BackupFromJson(BackupText(R"({"channels": [{"channel": 6, "onDelay": 3}]})"), file, error), kExitOk);
    ControllerStatus status{};
    // 0x20 is bit 5, which is channel 6.
    status.channelEditLock = 0x20;
    RestorePlan plan;
    // A locked channel stops the whole restore, unlike a setting the model lacks, which is
    // skipped. The lock is part of the controller's present state, not of its model.
    EXPECT_EQ(PlanRestore(file, Identity("ZE-8CH-FODN", 56), status, false, plan, error), kExitRefused);
    EXPECT_NE(error.find("channel 6"), std::string::npos) << error;
    EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
    // A file without a model needs --force.
    ASSERT_EQ(BackupFromJson(BackupText(R"({"systemId": 3})", ""), file, error), kExitOk);
    // Without a model in the file there is nothing to compare with the controller, so the user has
    // to confirm with --force that it fits.
    EXPECT_EQ(PlanRestore(file, Identity("ZE-8CH-FODN", 56), ControllerStatus{}, false, plan, error), kExitRefused);
    EXPECT_EQ(PlanRestore(file, Identity("ZE-8CH-FODN", 56), ControllerStatus{}, true, plan, error), kExitOk);
}

TEST(CliSettingsJson, StatusAndIdentityAsJson)
{
    ControllerStatus status{};
    status.stateFlags = 0x04;        // BYPASS
    // The eight channel states are split over two bytes with four channels each: bit 0 of the high
    // byte is channel 5, bit 3 of the low byte is channel 4. In the JSON list they are entries 4
    // and 3.
    status.channelStatesHigh = 0x01; // channel 5
    status.channelStatesLow = 0x08;  // channel 4
    status.channelEditLock = 0x80;
    const Json j = StatusToJson(status);
    EXPECT_EQ(j["bypass"], true);
    EXPECT_EQ(j["run"], false);
    EXPECT_EQ(j["channels"][3]["on"], true);
    EXPECT_EQ(j["channels"][4]["on"], true);
    EXPECT_EQ(j["channels"][0]["on"], false);
    // "on" and "lampOn" are separate: channel 1 is off, yet its lamp is lit because of the bypass.
    EXPECT_EQ(j["channels"][0]["lampOn"], true); // every lamp is on under BYPASS
    // 0x80 is bit 7, which is channel 8, the last entry.
    EXPECT_EQ(j["channels"][7]["settingsLocked"], true);

    const Json id = IdentityToJson(Identity("ZE-8CH-FOD", 0x33, 0));
    EXPECT_EQ(id["dcOutput"], true);
    EXPECT_EQ(id["network"], false);
    EXPECT_EQ(id["manualControl"], false);
    EXPECT_EQ(id["firmware"], "2.5.6.0");
}

TEST(CliSettingsJson, DumpNeverThrowsOnBytesThatAreNotUtf8)
{
    Json j;
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this string cannot be written to JSON
    // text as it stands.
    j["name"] = std::string("A\xFF\xFE");
    EXPECT_NO_THROW(DumpJson(j));
}
