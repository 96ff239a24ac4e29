/*
 * Checks how one command on several targets is split into one command line per target. A target
 * text is parsed into a LinkTarget, which then names the run's own file and is written into the
 * run's argument list. That list must parse back to the same single target, and each of its
 * arguments must survive quoting and the Windows command-line rules unchanged. The three stages
 * are tested apart, and only the argument list is fed back through the real parser.
 */
#include "cli/SeveralTargets.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// Parses through the real ParsePortTarget, so the tests use targets as a user would type them. A
// bad text is recorded by EXPECT, since ASSERT cannot be used in a function that returns a value.
LinkTarget Target(const char* text)
{
    LinkTarget target;
    std::string error;
    EXPECT_EQ(ParsePortTarget(text, target, error), kExitOk) << text << ": " << error;
    return target;
}

} // namespace

TEST(TargetFileName, TheTargetGoesBeforeTheExtensionWithUnfitCharactersReplaced)
{
    // Each unfit character becomes one underscore, so the :// of rfc2217 gives three, while
    // brackets and dots stay. Only the last dot of the file's own name starts an extension: the
    // dot in racks.2024 belongs to a folder, and .tavro is a whole name. The colon of D: stays
    // because only the target's text is changed.
    const struct {
        const char* file;
        const char* target;
        const char* named;
    } cases[] = {
        {"site.tavro", "COM3", "site-COM3.tavro"},
        {"site.tavro", "10.0.0.5:4001", "site-10.0.0.5_4001.tavro"},
        {"site.tavro", "rfc2217://server:4002", "site-rfc2217___server_4002.tavro"},
        {"site.tavro", "[fe80::1]:4001", "site-[fe80__1]_4001.tavro"},
        {"backup", "COM3", "backup-COM3"},
        {"C:\\racks.2024\\site", "COM3", "C:\\racks.2024\\site-COM3"},
        {"C:\\racks\\site.old.json", "COM12", "C:\\racks\\site.old-COM12.json"},
        {"racks/.tavro", "COM3", "racks/.tavro-COM3"},
        {"D:site.json", "COM3", "D:site-COM3.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetFileName(c.file, Target(c.target)), c.named) << c.file << " " << c.target;
}

TEST(TargetRunArguments, OneTargetTheOptionsAndTheFileAfterTheEndOfOptions)
{
    CliRequest request;
    request.command = CliCommand::Backup;
    // A name that starts with dashes would be read as an option, so it has to follow the bare --
    // that ends the options.
    request.file = "--site \"a\".tavro";
    request.timeoutSeconds = 30;
    request.debug = true;
    EXPECT_EQ(TargetRunArguments(request, Target("10.0.0.5:4001")),
              (std::vector<std::string>{"backup", "--port", "10.0.0.5:4001", "--timeout", "30", "/debug", "--",
                                        "--site \"a\"-10.0.0.5_4001.tavro"}));

    // A fresh request, so that no option of the case before shows up in the expected list.
    request = CliRequest();
    request.command = CliCommand::Show;
    request.json = true;
    EXPECT_EQ(TargetRunArguments(request, Target("rfc2217://server:4002")),
              (std::vector<std::string>{"show", "--port", "rfc2217://server:4002", "--json"}));

    request = CliRequest();
    request.command = CliCommand::Upgrade;
    request.file = "fw.bin";
    request.recover = true;
    request.yes = true;
    request.noWait = true;
    // The image is read, not written, so every run gets the same fw.bin with no target in its
    // name. Restore below treats its file the same way.
    EXPECT_EQ(
        TargetRunArguments(request, Target("COM5")),
        (std::vector<std::string>{"upgrade", "--port", "COM5", "--yes", "--no-wait", "--recover", "--", "fw.bin"}));

    request = CliRequest();
    request.command = CliCommand::Restore;
    request.file = "site.json";
    request.json = true;
    request.force = true;
    request.dryRun = true;
    EXPECT_EQ(
        TargetRunArguments(request, Target("COM5")),
        (std::vector<std::string>{"restore", "--port", "COM5", "--json", "--force", "--dry-run", "--", "site.json"}));

    // Each run reads back the one target it was given.
    for (const char* text : {"COM3", "10.0.0.5:4001", "rfc2217://server:4002", "[fe80::1]:4001"}) {
        request = CliRequest();
        request.command = CliCommand::Show;
        std::vector<std::string> args = TargetRunArguments(request, Target(text));
        CliRequest back;
        std::string error;
        ASSERT_EQ(ParseCommandLine(args, back, error), kExitOk) << error;
        ASSERT_EQ(back.targets.size(), 1u);
        EXPECT_EQ(back.targets[0], Target(text));
    }
}

// What the quoting makes is read back by the system's own rules as exactly the arguments
// given: no text can end its argument early or add one.
TEST(QuoteArgument, EachArgumentIsReadBackWhole)
{
    // Backslashes are plain text to CommandLineToArgvW unless a quote follows them. An argument
    // with blanks that ends in one is therefore a hard case: the backslash would escape the
    // closing quote unless it is doubled.
    const std::vector<std::wstring> args = {L"plain",
                                            L"two words",
                                            L"",
                                            L"say \"hi\"",
                                            L"ends with a backslash\\",
                                            L"C:\\folder with blanks\\",
                                            L"\\\\server\\share\\a.json",
                                            L"back\\\\\"quote",
                                            L"\" --port COM1 \"",
                                            L"tab\there",
                                            L"\\\"",
                                            L"x\\\\"};
    // The first item is parsed by rules of its own and stands for the program, so the arguments
    // under test start at read[1].
    std::wstring line = L"tavro-cli.exe";
    for (const std::wstring& a : args) line += L" " + QuoteArgument(a);
    int count = 0;
    LPWSTR* read = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(count, int(args.size()) + 1);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(std::wstring(read[i + 1]), args[i]) << i;
    // The array and its strings are one block, so a single LocalFree releases them all.
    LocalFree(read);
}
