/*
 * Runs the command line parser on lists of words and checks the exit code it returns, the request
 * it fills and the error it words. Parse bundles those three into one value, so that accepted and
 * refused lines are checked in the same way. A line of the wrong form must give kExitUsage, while
 * one of the right form with an unacceptable value must give kExitRefused. Errors are compared by
 * a fragment of their text, so the wording around the fragment may change freely. ParsePortName
 * and JsonAsked are also called directly.
 */
#include "cli/CommandLine.h"
#include "cli/SeveralTargets.h"
#include "cli/ExitCode.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// result has no initial value and is set by Parse, so a Parsed made in any other way must set it
// before it is read.
struct Parsed {
    int result;
    CliRequest request;
    std::string error;
};

// Takes the words that follow the program's name. Each call starts from a new request, so a test
// that assigns to the same p again sees no option left over from its previous line.
Parsed Parse(const std::vector<std::string>& args)
{
    Parsed p;
    p.result = ParseCommandLine(args, p.request, p.error);
    return p;
}

} // namespace

TEST(CliCommandLine, NoArgumentsOrHelpGiveTheOverview)
{
    // The first entry is an empty list, the program called with no words at all, not a list
    // holding one empty word.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}, {"/?"}, {"help"}}) {
        Parsed p = Parse(args);
        EXPECT_EQ(p.result, kExitOk);
        EXPECT_EQ(p.request.command, CliCommand::Help);
        // An empty topic stands for the overview; help on one command carries that command's name
        // instead.
        EXPECT_EQ(p.request.helpTopic, "");
    }
    EXPECT_EQ(Parse({"--version"}).request.command, CliCommand::Version);
}

TEST(CliCommandLine, HelpOfEachCommandInEitherForm)
{
    // The names are written out here, so a new command is covered by this test only once it is
    // added to the list.
    for (const char* name :
         {"ports", "find", "show", "set", "switch", "bypass", "run", "factory-reset", "backup", "restore", "upgrade"}) {
        Parsed a = Parse({name, "--help"});
        EXPECT_EQ(a.result, kExitOk) << name;
        EXPECT_EQ(a.request.command, CliCommand::Help) << name;
        EXPECT_EQ(a.request.helpTopic, name);
        Parsed b = Parse({"help", name});
        EXPECT_EQ(b.request.helpTopic, name);
        Parsed c = Parse({name, "/?"});
        EXPECT_EQ(c.request.command, CliCommand::Help) << name;
        EXPECT_EQ(c.request.helpTopic, name);
        // Help wins over missing or wrong words of the command.
        EXPECT_EQ(Parse({name, "nonsense", "words", "-h"}).request.command, CliCommand::Help) << name;
    }
}

TEST(CliCommandLine, CommandsWithTheirWordsAndOptions)
{
    Parsed p = Parse({"show", "--port", "COM12", "--json"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_EQ(p.request.command, CliCommand::Show);
    ASSERT_EQ(p.request.targets.size(), 1u);
    EXPECT_EQ(p.request.targets[0].kind, TargetKind::ComPort);
    EXPECT_EQ(p.request.targets[0].comPort, 12);
    EXPECT_TRUE(p.request.json);
    // -1 means that no --timeout was given. It cannot be mistaken for a typed value, since
    // --timeout 0 is already a usage error.
    EXPECT_EQ(p.request.timeoutSeconds, -1);

    // An option may stand before the command, and its value may be joined to it by an equals sign.
    p = Parse({"--timeout=30", "find"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_EQ(p.request.command, CliCommand::Find);
    EXPECT_EQ(p.request.timeoutSeconds, 30);

    p = Parse({"switch", "8", "off"});
    ASSERT_EQ(p.result, kExitOk);
    // The channel is kept as typed, not turned into an index from 0: 8 is the last of channels 1
    // to 8.
    EXPECT_EQ(p.request.channel, 8);
    EXPECT_FALSE(p.request.on);

    EXPECT_TRUE(Parse({"bypass", "on"}).request.on);
    // run has no field of its own: start and stop are stored in the same flag as the on and off of
    // switch and bypass.
    EXPECT_TRUE(Parse({"run", "start"}).request.on);
    EXPECT_FALSE(Parse({"run", "stop"}).request.on);
    EXPECT_TRUE(Parse({"factory-reset", "--yes"}).request.yes);

    p = Parse({"restore", "C:\\backups\\rack 1.json", "--force"});
    ASSERT_EQ(p.result, kExitOk);
    // The name arrives as one word, so its space does not split it and its backslashes stay as
    // they are.
    EXPECT_EQ(p.request.file, "C:\\backups\\rack 1.json");
    EXPECT_TRUE(p.request.force);

    // After "--" a file name may begin with a dash.
    p = Parse({"backup", "--", "--odd.json"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_EQ(p.request.file, "--odd.json");

    p = Parse({"upgrade", "fw.bin", "--recover", "--port", "com5", "--yes"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_TRUE(p.request.recover);
    EXPECT_TRUE(p.request.yes);
    // Target() gives the request's one target; com5 in lower case is read as port 5.
    EXPECT_EQ(p.request.Target().comPort, 5);
    // Unconfirmed it still parses: the command names the file's model before it refuses.
    EXPECT_EQ(Parse({"upgrade", "fw.bin", "--recover", "--port", "5"}).result, kExitOk);

    // The protocol trace switch is left to the trace.
    p = Parse({"/DEBUG", "upgrade", "fw.bin"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    // /DEBUG is neither taken for the command nor counted as a second file, which upgrade would
    // refuse.
    EXPECT_EQ(p.request.file, "fw.bin");
}

TEST(CliCommandLine, PortNames)
{
    // Ports 1 to 255 are accepted, with or without COM, in either case and with the device prefix.
    // A wrong end is not cut off: COM3A is refused, not read as COM3.
    struct Case {
        const char* text;
        int port; // 0: refused
    } cases[] = {{"COM1", 1},   {"com7", 7}, {"255", 255}, {"\\\\.\\COM12", 12}, {"COM0", 0},
                 {"COM256", 0}, {"COM", 0},  {"COM3A", 0}, {"LPT1", 0},          {"", 0}};
    for (const Case& c : cases) {
        int port = 0;
        EXPECT_EQ(ParsePortName(c.text, port), c.port != 0) << c.text;
        // The number is compared only for an accepted name; what a refused name leaves in port is
        // not fixed by this test.
        if (c.port) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// Every form of a target; the parsed target's name is what the messages show.
TEST(CliCommandLine, PortTakesEveryTargetForm)
{
    struct Case {
        const char* text;
        int result;
        // Not compared in the rows that expect an error; Search only fills the place there.
        TargetKind kind;
        const char* name; // the target's name on Ok; a part of the error otherwise
    } cases[] = {
        {"COM3", kExitOk, TargetKind::ComPort, "COM3"},
        {"com12", kExitOk, TargetKind::ComPort, "COM12"},
        {"7", kExitOk, TargetKind::ComPort, "COM7"},
        {"\\\\.\\COM9", kExitOk, TargetKind::ComPort, "COM9"},
        {"10.0.0.5:4001", kExitOk, TargetKind::RawTcp, "10.0.0.5:4001"},
        {"serial-server.local:23", kExitOk, TargetKind::RawTcp, "serial-server.local:23"},
        {"socket://10.0.0.5:4001", kExitOk, TargetKind::RawTcp, "10.0.0.5:4001"},
        {"RFC2217://10.0.0.5:4002", kExitOk, TargetKind::Rfc2217, "rfc2217://10.0.0.5:4002"},
        {"[fe80::1]:4001", kExitOk, TargetKind::RawTcp, "[fe80::1]:4001"},
        {"10.0.0.5", kExitUsage, TargetKind::Search, "--port 10.0.0.5 needs the serial server's TCP port number"},
        {"socket://server", kExitUsage, TargetKind::Search, "needs the serial server's TCP port number"},
        {"rfc2217://10.0.0.5:", kExitUsage, TargetKind::Search, "needs the serial server's TCP port number"},
        {"10.0.0.5:70000", kExitUsage, TargetKind::Search, "--port needs a COM port"},
        {"telnet://10.0.0.5:23", kExitUsage, TargetKind::Search, "--port needs a COM port"},
        {"SERIAL", kExitUsage, TargetKind::Search, "leave out --port to search"},
        {"COM0", kExitUsage, TargetKind::Search, "--port needs a COM port"},
        {"h\xC3\xA9:1", kExitUsage, TargetKind::Search, "--port needs a COM port"},
    };
    for (const Case& c : cases) {
        // Adds the target's text to each failure message below, since the checks themselves do not
        // all show which row they belong to.
        SCOPED_TRACE(c.text);
        const Parsed p = Parse({"show", "--port", c.text});
        EXPECT_EQ(p.result, c.result) << p.error;
        // A refused line has no target to look at, so the row ends with the check of its error.
        if (c.result != kExitOk) {
            EXPECT_NE(p.error.find(c.name), std::string::npos) << p.error;
            continue;
        }
        // An assertion, because targets[0] must not be read from an empty list. A failure here
        // ends the whole test, not just this row.
        ASSERT_EQ(p.request.targets.size(), 1u);
        EXPECT_EQ(p.request.targets[0].kind, c.kind);
        EXPECT_EQ(TargetText(p.request.targets[0]), c.name);
    }
}

TEST(CliCommandLine, SeveralTargetsForTheCommandsThatRunSideBySide)
{
    for (const char* command : {"show", "backup", "restore", "upgrade"}) {
        // Mixes the two ways to write the option, --port X and --port=X; both must add to the same
        // list.
        std::vector<std::string> args = {
            command, "--port", "COM3", "--port=10.0.0.5:4001", "--port", "rfc2217://server:4002"};
        // backup, restore and upgrade need a file name, while show refuses an extra word.
        if (std::string(command) != "show") args.push_back("file");
        const Parsed p = Parse(args);
        ASSERT_EQ(p.result, kExitOk) << command << ": " << p.error;
        ASSERT_EQ(p.request.targets.size(), 3u);
        // The targets keep the order in which they were given.
        EXPECT_EQ(TargetText(p.request.targets[0]), "COM3");
        EXPECT_EQ(TargetText(p.request.targets[1]), "10.0.0.5:4001");
        EXPECT_EQ(TargetText(p.request.targets[2]), "rfc2217://server:4002");
    }
    for (const char* command : {"find", "set", "switch", "bypass", "run", "factory-reset"}) {
        // set, switch, bypass and run lack their words here and factory-reset lacks --yes, so the
        // second --port must be reported ahead of those errors.
        const Parsed p = Parse({command, "--port", "COM3", "--port", "COM4"});
        EXPECT_EQ(p.result, kExitUsage) << command;
        EXPECT_NE(p.error.find(std::string(command) + " takes one --port"), std::string::npos) << p.error;
    }
    // The same target twice, also in another of its forms.
    Parsed p = Parse({"show", "--port", "COM3", "--port", "com3"});
    EXPECT_EQ(p.result, kExitUsage);
    EXPECT_NE(p.error.find("given twice"), std::string::npos) << p.error;
    p = Parse({"show", "--port", "10.0.0.5:4001", "--port", "socket://10.0.0.5:4001"});
    EXPECT_EQ(p.result, kExitUsage);
    // A recovery speaks to a COM port only.
    p = Parse({"upgrade", "fw.bin", "--recover", "--port", "10.0.0.5:4001", "--yes"});
    // The file and --yes are given, so the TCP target is the only thing wrong with this line.
    EXPECT_EQ(p.result, kExitUsage);
    EXPECT_NE(p.error.find("--recover speaks to a boot loader on a COM port"), std::string::npos) << p.error;
}

TEST(CliCommandLine, UsageErrorsSayWhatIsWrong)
{
    // Each row is wrong in its form. LPT1 is not shaped like a COM port, so it is taken as a host
    // name without a TCP port number, while COM256 is told as a wrong COM port.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"connect"}, "'connect' is not a command"},
        {{"show", "--verbose"}, "'--verbose' is not an option"},
        {{"show", "extra"}, "show takes only"},
        {{"ports", "--port", "COM3"}, "--port does not apply to ports"},
        {{"set", "--json", "system-id", "3"}, "--json does not apply to set"},
        {{"show", "--port"}, "--port needs a COM port"},
        {{"show", "--port", "COM256"}, "--port needs a COM port"},
        {{"show", "--port", "LPT1"}, "--port LPT1 needs the serial server's TCP port number"},
        {{"find", "--timeout", "0"}, "--timeout needs a number of seconds"},
        {{"find", "--timeout", "3601"}, "--timeout needs"},
        {{"switch", "3"}, "switch needs a channel and on or off"},
        {{"switch", "3", "maybe"}, "neither on nor off"},
        {{"bypass"}, "bypass needs"},
        {{"run", "go"}, "neither start nor stop"},
        {{"factory-reset"}, "--yes"},
        {{"restore"}, "restore needs one file name"},
        {{"upgrade", "a.bin", "b.bin"}, "upgrade takes only"},
        {{"upgrade", "a.bin", "--recover"}, "needs the port"},
        {{"upgrade", "a.bin", "--recover", "--port", "COM3", "--timeout", "30"}, "--timeout does not apply"},
        {{"upgrade", "a.bin", "--yes"}, "--yes applies to upgrade only with --recover"},
        {{"show", "--recover"}, "--recover does not apply to show"},
        {{"set"}, "set needs a setting"},
        {{"set", "colour", "red"}, "'colour' is not a setting"},
        {{"set", "system-id"}, "system id needs a value"},
        {{"set", "channel", "3", "speed", "1"}, "'speed' is not a channel setting"},
        {{"set", "channel", "3"}, "channel needs a channel number"},
        {{"set", "system-id", "4", "system-id", "5"}, "given twice"},
        {{"help", "nothing"}, "'nothing' is not a command"},
        {{"restore", "site.json", "--json"}, "--json applies to restore only with --dry-run"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        // front() needs a row with at least one word; an empty list could not stand here anyway,
        // as it asks for the overview and succeeds.
        EXPECT_EQ(p.result, kExitUsage) << c.args.front() << ": " << p.error;
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(CliCommandLine, ValuesOutOfRangeAreRefusedNotUsageErrors)
{
    // Several rows lie one step past a limit: 251 for 1 to 250, 11 for 0 to 10, 241 for 0 to 240.
    // The -1 must reach the check of the value and not be refused as an unknown option.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"switch", "9", "on"}, "channels 1 to 8"},
        {{"switch", "0", "off"}, "channels 1 to 8"},
        {{"set", "system-id", "0"}, "1 to 250"},
        {{"set", "system-id", "251"}, "1 to 250"},
        {{"set", "system-id", "-1"}, "not a valid system id"},
        {{"set", "push-time", "11"}, "0 to 10 seconds"},
        {{"set", "channel", "1", "on-delay", "241"}, "0 to 240 seconds"},
        {{"set", "channel", "9", "manual", "on"}, "channels 1 to 8"},
        {{"set", "dc-output", "3"}, "not a valid DC output mode"},
        {{"set", "switch-lock", "yes"}, "on or off"},
        {{"set", "ip", "192.168.0.256"}, "not a valid IP address"},
        {{"set", "mac", "02:1A:2B:3C:4D"}, "not a valid MAC address"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.result, kExitRefused) << p.error;
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(CliCommandLine, SetReadsEverySettingInOrder)
{
    Parsed p = Parse({"set", "system-id", "7", "channel", "2", "manual", "on", "ip", "10.0.0.5", "dc-output",
                      "always-on", "channel", "2", "off-delay", "240", "mac", "02-1a-2B-3c-4D-5e", "--port", "COM3"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    // Six settings give six changes, in the order typed. The word channel and its number belong to
    // the one setting after them, so channel 2 is named again for off-delay.
    ASSERT_EQ(p.request.changes.size(), 6u);
    EXPECT_EQ(p.request.changes[0].kind, SettingKind::SystemId);
    EXPECT_EQ(p.request.changes[0].value, 7);
    EXPECT_EQ(p.request.changes[1].kind, SettingKind::ChannelManual);
    EXPECT_EQ(p.request.changes[1].channel, 2);
    // on is stored as the number 1.
    EXPECT_EQ(p.request.changes[1].value, 1);
    EXPECT_EQ(p.request.changes[2].kind, SettingKind::IpAddress);
    EXPECT_EQ(p.request.changes[2].bytes[0], 10);
    EXPECT_EQ(p.request.changes[2].bytes[3], 5);
    EXPECT_EQ(p.request.changes[3].value, 1);
    EXPECT_EQ(p.request.changes[4].kind, SettingKind::ChannelOffDelay);
    EXPECT_EQ(p.request.changes[4].value, 240);
    // Dashes and mixed case are accepted in a MAC address. The outer parentheses keep the macro
    // from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(p.request.changes[5].bytes, (std::array<uint8_t, 6>{0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(p.request.Target().comPort, 3);
}

TEST(CliCommandLine, RestoreDryRunWithOrWithoutJson)
{
    Parsed p = Parse({"restore", "site.json", "--dry-run"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_TRUE(p.request.dryRun);
    EXPECT_FALSE(p.request.json);
    // --json is accepted here because --dry-run is present, even though it comes first; restore
    // with --json alone is a usage error.
    p = Parse({"--json", "restore", "--dry-run", "site.json", "--port", "COM3", "--port", "COM4"});
    ASSERT_EQ(p.result, kExitOk) << p.error;
    EXPECT_TRUE(p.request.dryRun);
    EXPECT_TRUE(p.request.json);
    EXPECT_EQ(p.request.file, "site.json");
    EXPECT_FALSE(Parse({"restore", "site.json"}).request.dryRun);
}

// Even a command line that is not understood has its error told as JSON when it asks for it.
TEST(CliCommandLine, JsonIsAskedByTheOptionBeforeTheEndOfOptions)
{
    // COM256 makes this line a usage error, yet the option after it must still be found.
    EXPECT_TRUE(JsonAsked({"show", "--port", "COM256", "--json"}));
    EXPECT_TRUE(JsonAsked({"--json", "connect"}));
    EXPECT_FALSE(JsonAsked({"show"}));
    // After "--" the same word is a file name, not an option.
    EXPECT_FALSE(JsonAsked({"backup", "--", "--json"}));
    // Only the bare word counts; a value joined to it does not ask for JSON.
    EXPECT_FALSE(JsonAsked({"show", "--json=yes"}));
}
