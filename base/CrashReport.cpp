#include "base/CrashReport.h"
#include "base/ScopedHandle.h"
#include "base/Utf8Text.h"
#include "base/SupportFolder.h"
#include "base/SystemLibrary.h"

#include <dbghelp.h>

#include <atomic>
#include <cstdio>
#include <exception>

namespace {

std::wstring g_strFolder;
std::wstring g_strProgram;
std::string g_strVersion;
CCrashReport::Notice g_pfnNotice = nullptr;
std::atomic<bool> g_bReporting{false};

struct DumpJob {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;
    const std::wstring* path;
    bool written;
};

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

DWORD WINAPI WriteDump(void* param)
{
    DumpJob& job = *static_cast<DumpJob*>(param);
    const auto writeDump = SystemLibraryFunction<MiniDumpWriteDumpFn>(L"dbghelp.dll", "MiniDumpWriteDump");
    if (!writeDump) return 0;
    CScopedFileHandle file(
        CreateFileW(job.path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return 0;
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = job.threadId;
    info.ExceptionPointers = job.exception;
    info.ClientPointers = FALSE;
    // The threads, their stacks and the modules: enough to see where and why, without the
    // heap (which would hold whatever the program had in memory).
    job.written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                            job.exception ? &info : nullptr, nullptr, nullptr) != FALSE;
    return 0;
}

// "TavroUtility.exe+0x1A2B0", or "no module" for an address outside every module.
std::string ModuleOffset(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return "no module";
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name(path, length < MAX_PATH ? length : 0);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    char offset[32];
    snprintf(
        offset, sizeof offset, "+0x%llX",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module)));
    return Utf8FromWide(name) + offset;
}

std::string ReportText(const EXCEPTION_POINTERS* exception, const SYSTEMTIME& t, const std::wstring& dumpPath)
{
    char line[256];
    std::string text = Utf8FromWide(g_strProgram) + " " + g_strVersion + " stopped on an unhandled exception.\r\n";
    snprintf(line, sizeof line, "Time: %04u-%02u-%02u %02u:%02u:%02u\r\n", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    text += line;
    const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
    if (record) {
        snprintf(line, sizeof line, "Exception: 0x%08lX at 0x%016llX (",
                 static_cast<unsigned long>(record->ExceptionCode),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)));
        text += line + ModuleOffset(record->ExceptionAddress) + ")\r\n";
        if (record->ExceptionCode == CCrashReport::kUncaughtCppException)
            text += "Kind: a C++ exception that nothing caught\r\n";
        if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
            const ULONG_PTR kind = record->ExceptionInformation[0];
            snprintf(line, sizeof line, "Access: %s 0x%016llX\r\n",
                     kind == 0   ? "read of"
                     : kind == 1 ? "write to"
                                 : "execution at",
                     static_cast<unsigned long long>(record->ExceptionInformation[1]));
            text += line;
        }
    }
    snprintf(line, sizeof line, "Thread: %lu, process: %lu\r\n", GetCurrentThreadId(), GetCurrentProcessId());
    text += line;
    text += "Dump: " + (dumpPath.empty() ? std::string("not written") : Utf8FromWide(dumpPath)) + "\r\n";
    return text;
}

} // namespace

void CCrashReport::Install(const wchar_t* program, const char* version, Notice notice)
{
    g_strFolder = SupportFolder();
    g_strProgram = program ? program : L"program";
    g_strVersion = version ? version : "";
    g_pfnNotice = notice;
    SetUnhandledExceptionFilter(&CCrashReport::OnUnhandledException);
    std::set_terminate(&CCrashReport::OnTerminate);
}

void CCrashReport::Write(EXCEPTION_POINTERS* exception, std::wstring& dumpPath, std::wstring& textPath)
{
    dumpPath.clear();
    textPath.clear();
    if (!CreateFolderTree(g_strFolder)) return;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t stem[64];
    swprintf(stem, 64, L"-%04u%02u%02u-%02u%02u%02u-%lu", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
             GetCurrentProcessId());
    const std::wstring base = g_strFolder + L"\\" + g_strProgram + stem;

    const std::wstring dump = base + L".dmp";
    DumpJob job{exception, GetCurrentThreadId(), &dump, false};
    CScopedHandle writer(CreateThread(nullptr, 0, &WriteDump, &job, 0, nullptr));
    if (writer.IsValid())
        WaitForSingleObject(writer, INFINITE);
    else
        WriteDump(&job); // without a thread, on what stack is left
    if (job.written)
        dumpPath = dump;
    else
        DeleteFileW(dump.c_str());

    const std::string text = ReportText(exception, t, dumpPath);
    const std::wstring textFile = base + L".txt";
    CScopedFileHandle file(
        CreateFileW(textFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.IsValid() && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size())
        textPath = textFile;
}

void CCrashReport::Report(EXCEPTION_POINTERS* exception)
{
    if (g_bReporting.exchange(true)) {
        // Another thread's report is under way; it ends the process.
        Sleep(INFINITE);
    }
    std::wstring dumpPath, textPath;
    Write(exception, dumpPath, textPath);
    if (g_pfnNotice) g_pfnNotice(dumpPath, textPath);
}

LONG WINAPI CCrashReport::OnUnhandledException(EXCEPTION_POINTERS* exception)
{
    Report(exception);
    // The process ends with the exception's code, without the system's error report.
    return EXCEPTION_EXECUTE_HANDLER;
}

void CCrashReport::OnTerminate()
{
    // No exception record exists: one is made, at the terminating call.
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = kUncaughtCppException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_M_X64) || defined(__x86_64__)
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#endif
    EXCEPTION_POINTERS pointers{&record, &context};
    Report(&pointers);
    TerminateProcess(GetCurrentProcess(), kUncaughtCppException);
    for (;;) Sleep(INFINITE); // TerminateProcess of the own process does not return
}
