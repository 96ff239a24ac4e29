#include "tests/cli/CliProcess.h"
#include "cli/CliSession.h"
#include "base/ScopedHandle.h"
#include <vector>
#include "tests/support/TestText.h"

namespace {

// GetEnvironmentVariableA returns the length, or the size it needs if the buffer is too small. A
// value that does not fit is thus treated as unset and not cut short.
std::string Env(const char* name)
{
    char buffer[4096];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Takes what a pipe holds now, without waiting. The pipe's end is not waited for: under Wine
// a write end may stay open for a while after the child has ended.
bool TakeAvailable(HANDLE pipe, std::string& into)
{
    bool any = false;
    for (;;) {
        DWORD available = 0;
        // ReadFile on an empty pipe would block until the child writes, so it is asked for no more
        // than PeekNamedPipe saw.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return any;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
            return any;
        into.append(buffer, got);
        any = true;
    }
}

// An empty argument needs quotes too, or it would vanish from the command line.
std::wstring Quote(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') q += L'\\';
        q += c;
    }
    return q + L"\"";
}

} // namespace

std::string CliResult::Describe() const
{
    return "exit " + std::to_string(exitCode) + (finished ? "" : " (killed)") + " after " + std::to_string(elapsedMs) +
           " ms\n--- stdout ---\n" + out + "--- stderr ---\n" + err;
}

std::wstring CCliProcess::ProgramPath()
{
    const std::string build = Env("TAVRO_BUILD_DIR");
    if (build.empty()) return std::wstring();
    // Drive Z: is the Unix root in every Wine prefix.
    std::wstring path = L"Z:" + Widen(build) + L"/program/tavro-cli.exe";
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring CCliProcess::TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH, folder);
    // The name is the same in each run, so a leftover of an earlier run has to go.
    std::wstring path = std::wstring(folder) + L"tavro-cli-test-" + name;
    DeleteFileW(path.c_str());
    return path;
}

namespace {

// The hidden session window of the process with this id (a message-only window).
HWND SessionWindowOf(DWORD processId)
{
    HWND found = nullptr;
    // Other processes may have a window of the same class, so the search goes on from the last hit
    // until the owner matches.
    while ((found = FindWindowExW(HWND_MESSAGE, found, CCliSession::kWindowClass, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == processId) return found;
    }
    return nullptr;
}

} // namespace

CliResult CCliProcess::Run(const std::vector<std::wstring>& args, DWORD timeoutMs)
{
    return RunAndInterrupt(args, nullptr, timeoutMs);
}

CliResult CCliProcess::RunAndInterrupt(const std::vector<std::wstring>& args,
                                       const std::function<bool()>& interruptWhen, DWORD timeoutMs)
{
    CliResult result;
    const std::wstring exe = ProgramPath();
    if (exe.empty()) {
        result.err = "TAVRO_BUILD_DIR is not set";
        return result;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0) || !CreatePipe(&errRead, &errWrite, &sa, 0)) {
        result.err = "CreatePipe failed";
        return result;
    }
    CScopedHandle outR(outRead), outW(outWrite), errR(errRead), errW(errWrite);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring cmd = Quote(exe);
    for (const std::wstring& a : args) cmd += L" " + Quote(a);
    // The child inherits its two pipes and nothing else of this process: not the simulators'
    // sockets, which would keep their connections open for as long as it runs.
    HANDLE inherited[] = {outWrite, errWrite};
    SIZE_T attributeBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    std::vector<char> attributeSpace(attributeBytes);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    if (attributeBytes == 0 || !InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes)) {
        result.err = "InitializeProcThreadAttributeList failed: " + std::to_string(GetLastError());
        return result;
    }
    const BOOL listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nullptr;
    si.StartupInfo.hStdOutput = outWrite;
    si.StartupInfo.hStdError = errWrite;
    si.lpAttributeList = attributes;
    PROCESS_INFORMATION pi{};
    const DWORD start = GetTickCount();
    const BOOL started = listed && CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE,
                                                  CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                  &si.StartupInfo, &pi);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        result.err = "CreateProcessW failed: " + std::to_string(error);
        return result;
    }
    CScopedHandle process(pi.hProcess), thread(pi.hThread);
    result.started = true;
    // Only the child holds the write ends now, so the reads end when it does.
    outW.Close();
    errW.Close();
    // The pipes are emptied while the child runs, so that it never blocks on a full one.
    bool interrupted = false;
    for (;;) {
        const bool ended = WaitForSingleObject(process, 10) == WAIT_OBJECT_0;
        if (!ended && interruptWhen && !interrupted && interruptWhen()) {
            interrupted = true;
            HWND session = SessionWindowOf(pi.dwProcessId);
            if (!session || !PostMessageW(session, CCliSession::kMsgInterrupt, 0, 0))
                result.err += "[test: the session window was not found to interrupt]";
        }
        TakeAvailable(outRead, result.out);
        TakeAvailable(errRead, result.err);
        if (ended) {
            result.finished = true;
            break;
        }
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
            break;
        }
    }
    // What the child wrote just before it ended.
    for (int i = 0; i < 5; ++i) {
        Sleep(10);
        TakeAvailable(outRead, result.out);
        TakeAvailable(errRead, result.err);
    }
    GetExitCodeProcess(process, &result.exitCode);
    result.elapsedMs = GetTickCount() - start;
    return result;
}
