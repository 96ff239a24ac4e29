// The console companion's --log FILE: read by any command, refused without its file, and
// handed to each run of a command on several targets as a file of that run's own.
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/SeveralTargets.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(CliLogOption, AnyCommandTakesTheFileInEitherForm)
{
    // The cases mix the separate form with the joined one, put the option before as well as after
    // the command, and use two commands, so the parser cannot tie --log to one place or one
    // command.
    const std::vector<std::vector<std::string>> lines = {
        {"show", "--log", "trace.log"}, {"--log=trace.log", "show"}, {"ports", "--log", "trace.log"}};
    for (const auto& args : lines) {
        CliRequest request;
        std::string error;
        EXPECT_EQ(ParseCommandLine(args, request, error), kExitOk) << error;
        EXPECT_EQ(request.logFile, "trace.log");
    }
}

TEST(CliLogOption, WithoutItsFileItIsAUsageError)
{
    // A trailing --log has no argument to take and --log= carries an empty one. Both must fail, or
    // a run would go on without the log that was asked for.
    for (const auto& args : std::vector<std::vector<std::string>>{{"show", "--log"}, {"show", "--log="}}) {
        CliRequest request;
        std::string error;
        EXPECT_EQ(ParseCommandLine(args, request, error), kExitUsage);
        EXPECT_NE(error.find("--log needs the file"), std::string::npos) << error;
    }
}

TEST(CliLogOption, EachRunOnSeveralTargetsLogsIntoItsOwnFile)
{
    CliRequest request;
    std::string error;
    // ASSERT rather than EXPECT, because the lines below index the parsed targets.
    ASSERT_EQ(ParseCommandLine({"show", "--port", "COM3", "--port", "10.0.0.5:4001", "--log", "logs\\site.log"},
                               request, error),
              kExitOk)
        << error;
    ASSERT_EQ(request.targets.size(), 2u);
    // The port goes before the extension, so site.log becomes site-COM3.log, and the folder stays
    // as given.
    EXPECT_EQ(TargetRunArguments(request, request.targets[0]),
              (std::vector<std::string>{"show", "--port", "COM3", "--log", "logs\\site-COM3.log"}));
    EXPECT_EQ(TargetRunArguments(request, request.targets[1]),
              (std::vector<std::string>{"show", "--port", "10.0.0.5:4001", "--log", "logs\\site-10.0.0.5_4001.log"}));
}

TEST(CliLogOption, TheHelpNamesIt)
{
    EXPECT_NE(HelpText("").find("--log FILE"), std::string::npos);
    EXPECT_NE(HelpText("show").find("--log FILE"), std::string::npos);
}
