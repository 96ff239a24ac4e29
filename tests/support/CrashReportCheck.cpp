/*
 * Makes a process fault in a known way and judges the files that the fault leaves behind.
 * UseFreshLocalAppData has to come before the program is started, because a child process receives
 * its environment when it is created. The thread id from FaultThreadOf is what IsReadableDump then
 * looks for in the dump. The dump check and the log check both read through ReadWholeFile, which
 * turns a file that cannot be opened into an empty string, so a missing dump fails as one of 0
 * bytes.
 */
#include "tests/support/CrashReportCheck.h"

#include <dbghelp.h>

#include <regex>

#include "base/ScopedHandle.h"
#include "base/SystemLibrary.h"

// Changes the variable in the test's own process, for all programs started afterwards. The process
// id and tick count keep runs apart. Only the root folder is created here; the returned log folder
// below it is not.
std::wstring UseFreshLocalAppData(const std::wstring& name)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"tavro-local-" + name + L"-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    CreateDirectoryW(root.c_str(), nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.c_str());
    return root + L"\\Harlun Electronics\\TavroUtility\\Logs";
}

bool FaultThreadOf(HANDLE process, DWORD& threadId)
{
    threadId = 0;
    // Address 0x10 lies in the unmapped region at null, so the new thread faults on its first
    // instruction. Creating the thread still succeeds: true means that it was started, not that
    // the program has already handled the fault.
    const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(static_cast<uintptr_t>(0x10));
    CScopedHandle thread(CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, &threadId));
    return thread.IsValid();
}

// Returns full paths of plain files in the order the file system gives them, which is not
// necessarily sorted. No match, or no such folder, gives an empty list.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& prefix, const std::wstring& suffix)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\" + prefix + L"*" + suffix).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

std::string ReadWholeFile(const std::wstring& path)
{
    // Sharing for writing and deleting lets a file be read while another process still has it open
    // for writing, as with a growing log.
    CScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    std::string bytes;
    if (!file.IsValid()) return bytes;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    return bytes;
}

::testing::AssertionResult IsReadableDump(const std::wstring& path, DWORD exceptionCode, DWORD threadId)
{
    typedef BOOL(WINAPI * ReadStreamFn)(PVOID, ULONG, PMINIDUMP_DIRECTORY*, PVOID*, ULONG*);
    const auto readStream = SystemLibraryFunction<ReadStreamFn>(L"dbghelp.dll", "MiniDumpReadDumpStream");
    if (!readStream) return ::testing::AssertionFailure() << "no MiniDumpReadDumpStream in the system's dbghelp";
    const std::string bytes = ReadWholeFile(path);
    // The size is checked before anything is read as a structure, and likewise for each stream
    // below.
    if (bytes.size() < sizeof(MINIDUMP_HEADER))
        return ::testing::AssertionFailure() << "dump of " << bytes.size() << " bytes";
    if (bytes.compare(0, 4, "MDMP") != 0) return ::testing::AssertionFailure() << "no MDMP signature";
    // dbghelp reads the dump from memory: the file's bytes, aligned as a mapping would be.
    std::vector<ULONGLONG> aligned((bytes.size() + 7) / 8);
    // The vector is rounded up to whole 8-byte units: 13 bytes take (13 + 7) / 8 = 2 units, 16
    // bytes, with zeros at the end.
    memcpy(aligned.data(), bytes.data(), bytes.size());
    void* base = aligned.data();

    void* stream = nullptr;
    ULONG size = 0;
    if (!readStream(base, ExceptionStream, nullptr, &stream, &size) || size < sizeof(MINIDUMP_EXCEPTION_STREAM))
        return ::testing::AssertionFailure() << "no exception stream";
    const auto* exception = static_cast<const MINIDUMP_EXCEPTION_STREAM*>(stream);
    if (exception->ExceptionRecord.ExceptionCode != exceptionCode)
        return ::testing::AssertionFailure()
               << "exception code 0x" << std::hex << exception->ExceptionRecord.ExceptionCode;
    if (exception->ThreadId != threadId)
        return ::testing::AssertionFailure() << "exception of thread " << exception->ThreadId << ", not " << threadId;

    // Only the leading count is required to fit, since the length of the list varies with the
    // number of threads.
    if (!readStream(base, ThreadListStream, nullptr, &stream, &size) || size < sizeof(ULONG32))
        return ::testing::AssertionFailure() << "no thread list";
    const auto* threads = static_cast<const MINIDUMP_THREAD_LIST*>(stream);
    bool listed = false;
    for (ULONG32 i = 0; i < threads->NumberOfThreads; ++i) listed = listed || threads->Threads[i].ThreadId == threadId;
    if (!listed) return ::testing::AssertionFailure() << "the faulting thread is not in the thread list";

    if (!readStream(base, ModuleListStream, nullptr, &stream, &size) || size < sizeof(ULONG32) ||
        static_cast<const MINIDUMP_MODULE_LIST*>(stream)->NumberOfModules == 0)
        return ::testing::AssertionFailure() << "no module list";
    return ::testing::AssertionSuccess();
}

// Only lines ended by CR LF count, so a last line still being written is left out: "a\r\nb" gives
// one entry, for a. A line without a stamp is kept with a marker, so a comparison shows it instead
// of losing it.
std::vector<std::string> StampedLogTexts(const std::wstring& path)
{
    // Static, so that the expression is compiled once and not on each call.
    static const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
    std::vector<std::string> texts;
    const std::string bytes = ReadWholeFile(path);
    size_t at = 0;
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = bytes.substr(at, end - at);
        std::smatch m;
        texts.push_back(std::regex_match(line, m, stamped) ? m[1].str() : "<no time stamp> " + line);
    }
    return texts;
}

// Takes the command line by value because CreateProcessW may write into it. On success the caller
// owns both handles in pi and must close them.
bool StartWithOutputTo(std::wstring commandLine, const std::wstring& outputFile, PROCESS_INFORMATION& pi)
{
    // The child can write to the file only if the handle is inheritable and CreateProcessW is told
    // to inherit, the TRUE below. The child has its own copy, so closing this one on return does
    // not cut off its output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CScopedFileHandle output(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.IsValid()) return false;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = output;
    si.hStdError = output;
    return CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          &pi) != FALSE;
}
