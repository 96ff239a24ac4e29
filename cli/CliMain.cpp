// tavro-cli: the console companion of the Tavro utility. It speaks to the controller through
// the same serial link, frame layer and command layer as the window (docs/CLI.md).
#include "cli/CliCommands.h"
#include "cli/CliTargetRuns.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "backup/TextConvert.h"
#include "base/SystemLibrary.h"
#include "base/RunningProgramMark.h"
#include "TavroVersion.h"
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    // Before anything loads a library by name.
    SearchLibrariesInSystemFolderOnly();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));

    CConsole::SetJson(JsonAsked(args));
    CliRequest request;
    std::string error;
    const int parsed = ParseCommandLine(args, request, error);
    if (parsed != kExitOk) {
        CConsole::Error(parsed, error);
        return parsed;
    }
    if (request.command == CliCommand::Help) {
        CConsole::Out(HelpText(request.helpTopic));
        return kExitOk;
    }
    if (request.command == CliCommand::Version) {
        CConsole::Out(std::string("tavro-cli ") + TAVRO_VERSION_TEXT "\n");
        return kExitOk;
    }
    // Held while a command runs: the installer waits rather than replace the files in use.
    CRunningProgramMark running;
    if (request.targets.size() > 1) {
        CCliTargetRuns runs;
        return runs.Run(request);
    }
    CCliCommands commands;
    return commands.Run(request);
}
