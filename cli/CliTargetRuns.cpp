#include "cli/CliTargetRuns.h"
#include "cli/Console.h"
#include "cli/ErrorText.h"
#include "cli/ExitCode.h"
#include "cli/SeveralTargets.h"
#include "backup/SettingsJson.h"
#include "backup/TextConvert.h"
#include "base/ScopedHandle.h"
#include <windows.h>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

// How often the pipes are emptied while the runs go on: a run never waits long on a full pipe.
constexpr DWORD kPollMs = 50;

struct TargetRun {
    LinkTarget target;
    std::string name;
    CScopedHandle process;
    CScopedHandle out; // the read ends of the run's standard output and error output
    CScopedHandle err;
    std::string outLine; // the part of a line that has come so far
    std::string errLine;
    std::string json;   // --json: the whole standard output
    std::string errors; // --json: the error messages, a line each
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
    // Passed on as it came (plain, or with --json a JSON object), headed by the run's target.
    const ErrorLineParts parts = ReadErrorLine(line);
    if (parts.note) {
        CConsole::Err(NoteLine(parts.message, json, run.name));
        return;
    }
    CConsole::Err(ErrorLine(parts.exitCode, parts.message, json, run.name));
    if (json) run.errors += (run.errors.empty() ? "" : "\n") + parts.message;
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
    // The runs start at the same time, so another run's write ends may be inheritable at this
    // moment: the list names the only handles this run inherits.
    HANDLE inherited[] = {outWrite, errWrite};
    SIZE_T attributeBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    std::vector<char> attributeSpace(attributeBytes);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    const bool listed = attributeBytes != 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes);
    if (listed && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                             sizeof inherited, nullptr, nullptr)) {
        error = "its handle list could not be made: " + LastErrorUtf8();
        DeleteProcThreadAttributeList(attributes);
        return false;
    }

    // Each argument quoted on its own: no file name or other text can add an argument.
    std::wstring commandLine = QuoteArgument(program);
    for (const std::string& arg : TargetRunArguments(request, run.target))
        commandLine += L" " + QuoteArgument(WideFromUtf8(arg));
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = listed ? sizeof si : sizeof si.StartupInfo;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nullptr;
    si.StartupInfo.hStdOutput = outWrite;
    si.StartupInfo.hStdError = errWrite;
    si.lpAttributeList = listed ? attributes : nullptr;
    // Without a console of this process's own, a run would get a new console window.
    const DWORD flags =
        (GetConsoleWindow() != nullptr ? 0 : CREATE_NO_WINDOW) | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &si.StartupInfo, &pi);
    if (listed) DeleteProcThreadAttributeList(attributes);
    if (!started) {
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
    // Each run is started from a thread of its own: a start returns only once the new process
    // has loaded (under Wine a good part of a run's time), and the runs need not wait in turn.
    std::vector<std::string> errors(runs.size());
    if (program.empty()) {
        for (std::string& error : errors) error = "the program's own file name could not be read";
    } else {
        std::vector<std::thread> starters;
        for (size_t i = 0; i < runs.size(); ++i)
            starters.emplace_back([&, i] { Start(*runs[i], program, request, errors[i]); });
        for (std::thread& starter : starters) starter.join();
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i]->running) continue;
        runs[i]->exitCode = kExitFailure;
        std::string line = ErrorLine(kExitFailure, "the run for this target " + errors[i], request.json);
        line.pop_back(); // its line end
        Emit(*runs[i], line, true, request.json);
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
