// tavro-cli: the console companion of the Tavro utility. It speaks to the controller through
// the same serial link, frame layer and command layer as the window (docs/CLI.md).
#include "cli/CliCommands.h"
#include "cli/CliTargetRuns.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "backup/TextConvert.h"
#include "base/CrashReport.h"
#include "base/LogFile.h"
#include "base/SystemLibrary.h"
#include "base/Win32Error.h"
#include "protocol/DebugTrace.h"
#include "base/RunningProgramMark.h"
#include "TavroVersion.h"
#include <memory>
#include <string>
#include <vector>

namespace {
// On the faulting thread: where the report is, on the error output.
void ReportCrash(const std::wstring& dumpPath, const std::wstring& textPath)
{
    CConsole::Err("tavro-cli: stopped on an unexpected error; a report for support was saved:\n  " +
                  Utf8FromWide(dumpPath.empty() ? L"(no dump written)" : dumpPath) + "\n  " +
                  Utf8FromWide(textPath.empty() ? L"(no text written)" : textPath) + "\n");
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Before anything loads a library by name.
    SearchLibrariesInSystemFolderOnly();
    CCrashReport::Install(L"tavro-cli", TAVRO_VERSION_TEXT, &ReportCrash);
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
    // With several targets each run writes a log of its own (TargetRunArguments).
    if (!request.logFile.empty() && request.targets.size() <= 1) {
        auto log = std::make_shared<CLogFile>(WideFromUtf8(request.logFile));
        DWORD code = ERROR_SUCCESS;
        if (!log->Open(&code)) {
            CConsole::Err("tavro-cli: --log " + request.logFile +
                          " cannot be written: " + Utf8FromWide(Win32ErrorText(code)) + "\n");
            return kExitFileError;
        }
        SetTraceLogFile(std::move(log));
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
