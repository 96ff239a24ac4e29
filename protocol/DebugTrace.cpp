#include "protocol/DebugTrace.h"
#include "base/CommandLineOption.h"
#include "base/LogFile.h"
#include "base/ScopedLocalMem.h"
#include <windows.h>
#include <atomic>
#include <cstdarg>
#include <cwchar>

namespace {

std::atomic<int> g_traceFlag{-1};
std::atomic<DebugTraceSink> g_traceSink{nullptr};
std::atomic<const std::vector<std::wstring>*> g_testArguments{nullptr};
// Whether there is a log file, so that a trace call without one never touches the shared
// pointer's lock.
std::atomic<bool> g_hasTraceLog{false};

// The log file, read and replaced with the atomic shared_ptr functions. Never destroyed: the
// serial threads may still trace while the process-wide objects go at the end, in an order
// between files that nothing fixes; the system closes the file with the process.
std::shared_ptr<CLogFile>& TraceLog()
{
    static auto* log = new std::shared_ptr<CLogFile>();
    return *log;
}

std::vector<std::wstring> ProgramArguments()
{
    if (const auto* args = g_testArguments.load()) return *args;
    return SplitCommandLine(GetCommandLineW());
}

void WriteTrace(const wchar_t* text)
{
    if (DebugTraceSink sink = g_traceSink.load())
        sink(text);
    else
        OutputDebugStringW(text);
}

int TraceFlag()
{
    int flag = g_traceFlag.load();
    if (flag < 0) {
        flag = TraceFlagFromArguments(ProgramArguments());
        g_traceFlag.store(flag);
    }
    return flag;
}

} // namespace

int DebugTrace(const wchar_t* format, ...)
{
    const int flag = TraceFlag();
    const std::shared_ptr<CLogFile> log = g_hasTraceLog.load() ? std::atomic_load(&TraceLog()) : nullptr;
    if ((flag == 1 || log) && format != nullptr) {
        wchar_t text[kTraceChars];
        va_list args;
        va_start(args, format);
        // Writes at most kTraceChars - 1 characters; on overflow it leaves the buffer
        // unterminated, so the last character is set here.
        _vsnwprintf(text, kTraceChars - 1, format, args);
        va_end(args);
        text[kTraceChars - 1] = L'\0';
        if (flag == 1) WriteTrace(text);
        if (log) log->Write(text);
    }
    return flag;
}

void SetTraceLogFile(std::shared_ptr<CLogFile> log)
{
    g_hasTraceLog.store(log != nullptr);
    std::atomic_store(&TraceLog(), std::move(log));
}

bool IsTraceWritten()
{
    return TraceFlag() == 1 || g_hasTraceLog.load();
}

int GetCommandLineOption(wchar_t* out, size_t outChars, const wchar_t* name, const wchar_t* def)
{
    std::wstring value = FindCommandLineOption(ProgramArguments(), name, def);
    if (value.size() > kOptionCompareChars - 1) value.resize(kOptionCompareChars - 1);
    if (out == nullptr) return static_cast<int>(value.size());
    if (outChars == 0) return 0;
    // One place is kept for the terminator: with outChars 296, a 300-character value is cut to
    // 295. The zero check above keeps outChars - 1 from wrapping around.
    const size_t n = value.size() < outChars - 1 ? value.size() : outChars - 1;
    wmemcpy(out, value.c_str(), n);
    out[n] = L'\0';
    return static_cast<int>(n);
}

int GetCommandLineOption(wchar_t* out, const wchar_t* name, const wchar_t* def)
{
    return GetCommandLineOption(out, kCommandLineOptionChars, name, def);
}

DebugTraceSink SetDebugTraceSink(DebugTraceSink sink)
{
    return g_traceSink.exchange(sink);
}

void SetDebugTraceFlag(int flag)
{
    // Any negative value means unsettled and any other non-zero value means on, because DebugTrace
    // writes only when the flag is exactly 1.
    g_traceFlag.store(flag < 0 ? -1 : (flag ? 1 : 0));
}

void SetCommandLineArgumentsForTesting(const std::vector<std::wstring>* args)
{
    g_testArguments.store(args);
}
