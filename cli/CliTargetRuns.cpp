#include "cli/CliTargetRuns.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/SeveralTargets.h"
#include "backup/SettingsJson.h"
#include "backup/TextConvert.h"
#include "base/ScopedHandle.h"
#include <windows.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// How often the pipes are emptied while the runs go on: a run never waits long on a full pipe.
constexpr DWORD kPollMs = 50;
constexpr const char kErrorHead[] = "tavro-cli: ";

struct TargetRun {
    LinkTarget target;
    std::string name;
    CScopedHandle process;
    CScopedHandle out; // the read ends of the run's standard output and error output
    CScopedHandle err;
    std::string outLine; // the part of a line that has come so far
    std::string errLine;
    std::string json;   // --json: the whole standard output
    std::string errors; // --json: the error lines, without their head
    DWORD exitCode = kExitFailure;
    bool running = false;
};

// Ctrl+C and Ctrl+Break are for the runs (each stops where it is safe and says so); this
// process goes on collecting what they print.
BOOL WINAPI KeepCollecting(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

// What the pipe holds now, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string& into)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) return;
        into.append(buffer, got);
    }
}

void Emit(TargetRun& run, const std::string& line, bool error, bool json)
{
    if (!error) {
        if (json)
            run.json += line + "\n";
        else
            CConsole::Out(run.name + ": " + line + "\n");
        return;
    }
    const std::string text =
        line.compare(0, sizeof kErrorHead - 1, kErrorHead) == 0 ? line.substr(sizeof kErrorHead - 1) : line;
    CConsole::Err(kErrorHead + run.name + ": " + text + "\n");
    if (json) run.errors += (run.errors.empty() ? "" : "\n") + text;
}

// Hands on every whole line of what came; with end, the rest as well.
void Forward(TargetRun& run, std::string& pending, bool error, bool json, bool end)
{
    size_t at;
    while ((at = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, at + 1);
        Emit(run, line, error, json);
    }
    if (end && !pending.empty()) {
        Emit(run, pending, error, json);
        pending.clear();
    }
}

void Collect(TargetRun& run, bool json, bool end)
{
    TakeAvailable(run.out, run.outLine);
    TakeAvailable(run.err, run.errLine);
    Forward(run, run.outLine, false, json, end);
    Forward(run, run.errLine, true, json, end);
}

// Starts the run; false with error when it could not be started.
bool Start(TargetRun& run, const std::wstring& program, const CliRequest& request, std::string& error)
{
    // The write ends are made inheritable only for this run's start, so that no other run
    // holds them.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) {
        error = "its output pipe could not be made: " + LastErrorUtf8();
        return false;
    }
    run.out.Reset(outRead);
    CScopedHandle outW(outWrite);
    if (!CreatePipe(&errRead, &errWrite, &sa, 0)) {
        error = "its error pipe could not be made: " + LastErrorUtf8();
        return false;
    }
    run.err.Reset(errRead);
    CScopedHandle errW(errWrite);
    SetHandleInformation(outWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(errWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    // Each argument quoted on its own: no file name or other text can add an argument.
    std::wstring commandLine = QuoteArgument(program);
    for (const std::string& arg : TargetRunArguments(request, run.target))
        commandLine += L" " + QuoteArgument(WideFromUtf8(arg));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    // Without a console of this process's own, a run would get a new console window.
    const DWORD flags = GetConsoleWindow() != nullptr ? 0 : CREATE_NO_WINDOW;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi)) {
        error = "it could not be started: " + LastErrorUtf8();
        return false;
    }
    CScopedHandle thread(pi.hThread);
    run.process.Reset(pi.hProcess);
    run.running = true;
    return true;
}

} // namespace

int CCliTargetRuns::Run(const CliRequest& request)
{
    const std::wstring program = ProgramPath();
    std::vector<std::unique_ptr<TargetRun>> runs;
    for (const LinkTarget& target : request.targets) {
        runs.push_back(std::make_unique<TargetRun>());
        runs.back()->target = target;
        runs.back()->name = TargetText(target);
    }
    const bool installed = SetConsoleCtrlHandler(&KeepCollecting, TRUE) != FALSE;
    for (auto& run : runs) {
        std::string error;
        if (program.empty()) error = "the program's own file name could not be read: " + LastErrorUtf8();
        if (!program.empty() && Start(*run, program, request, error)) continue;
        run->exitCode = kExitFailure;
        Emit(*run, "the run for this target " + error, true, request.json);
    }

    for (;;) {
        std::vector<HANDLE> running;
        for (auto& run : runs)
            if (run->running) running.push_back(run->process.Get());
        if (running.empty()) break;
        WaitForMultipleObjects(DWORD(running.size()), running.data(), FALSE, kPollMs);
        for (auto& run : runs) {
            if (!run->running) continue;
            const bool ended = WaitForSingleObject(run->process.Get(), 0) == WAIT_OBJECT_0;
            // Whatever a run wrote before it ended is in its pipes by now.
            Collect(*run, request.json, ended);
            if (!ended) continue;
            run->running = false;
            // A run that did not end by itself (ended by the system) has no code of ours.
            if (!GetExitCodeProcess(run->process.Get(), &run->exitCode) || run->exitCode > kExitNotBack)
                run->exitCode = kExitFailure;
        }
    }
    if (installed) SetConsoleCtrlHandler(&KeepCollecting, FALSE);

    DWORD worst = kExitOk;
    for (const auto& run : runs) worst = std::max(worst, run->exitCode);
    if (request.json) {
        Json all = Json::array();
        for (const auto& run : runs) {
            Json element;
            element["target"] = run->name;
            element["exitCode"] = run->exitCode;
            const Json result = Json::parse(run->json, nullptr, false);
            if (result.is_object())
                for (auto it = result.begin(); it != result.end(); ++it) element[it.key()] = it.value();
            if (run->exitCode != kExitOk) element["error"] = run->errors;
            all.push_back(element);
        }
        CConsole::Out(DumpJson(all) + "\n");
    } else {
        for (const auto& run : runs)
            CConsole::Out(run->name + ": " + ExitCodeText(int(run->exitCode)) + " (exit code " +
                          std::to_string(run->exitCode) + ")\n");
    }
    return int(worst);
}
