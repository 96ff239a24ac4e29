#include "sim/SimPreciseSleep.h"
#include "base/ScopedModule.h"
#include <windows.h>
#include <cmath>
#include <cwchar>

namespace {

using DelayExecutionFn = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);
using TimePeriodFn = UINT(WINAPI*)(UINT periodMs);
constexpr UINT kTimerNoError = 0; // TIMERR_NOERROR
constexpr UINT kPeriodMs = 1;

struct Functions {
    DelayExecutionFn delayExecution = nullptr;
    TimePeriodFn beginPeriod = nullptr;
    TimePeriodFn endPeriod = nullptr;
};

template <typename Fn> Fn Lookup(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// From the system folder only, never by the default search order. Systems without the
// LOAD_LIBRARY_SEARCH_* flags refuse them with ERROR_INVALID_PARAMETER; there the full path
// in the system folder serves the same end.
HMODULE LoadWinmm()
{
    HMODULE module = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 11 >= MAX_PATH) return nullptr;
    wcscpy(path + length, L"\\winmm.dll");
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Looked up once per process; the library stays loaded.
const Functions& Found()
{
    static const Functions found = [] {
        Functions f;
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
            f.delayExecution = Lookup<DelayExecutionFn>(ntdll, "NtDelayExecution");
        CScopedModule winmm(LoadWinmm());
        if (winmm.IsValid()) {
            f.beginPeriod = Lookup<TimePeriodFn>(winmm, "timeBeginPeriod");
            f.endPeriod = Lookup<TimePeriodFn>(winmm, "timeEndPeriod");
            if (f.beginPeriod == nullptr || f.endPeriod == nullptr)
                f.beginPeriod = f.endPeriod = nullptr;
            else
                winmm.Release(); // stays loaded: the functions are called for good
        }
        return f;
    }();
    return found;
}

} // namespace

CSimPreciseSleep::~CSimPreciseSleep()
{
    if (m_bPeriodRaised) Found().endPeriod(kPeriodMs);
}

void CSimPreciseSleep::Prepare()
{
    Found();
}

void CSimPreciseSleep::Begin()
{
    if (m_bBegun) return;
    m_bBegun = true;
    const Functions& f = Found();
    m_bPeriodRaised = f.beginPeriod != nullptr && f.beginPeriod(kPeriodMs) == kTimerNoError;
}

bool CSimPreciseSleep::SleepMs(double ms)
{
    if (ms <= 0) return true;
    const Functions& f = Found();
    if (f.delayExecution == nullptr) return false;
    LARGE_INTEGER interval;
    interval.QuadPart = -std::llround(ms * 10000.0); // relative, in 100 ns
    if (interval.QuadPart == 0) return true;
    return f.delayExecution(FALSE, &interval) >= 0; // an NTSTATUS: success is not negative
}
