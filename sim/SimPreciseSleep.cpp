/*
 * Sleeps for fractions of a millisecond through system functions found at run time and kept in one
 * table for the process. Begin tries to raise the timer rate once per object, and the destructor
 * undoes only a raise that succeeded. SleepMs does not depend on Begin, which affects just how
 * promptly the sleep ends.
 */
#include "sim/SimPreciseSleep.h"
#include "base/ScopedModule.h"
#include "base/SystemLibrary.h"
#include <windows.h>
#include <cmath>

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

// Looked up once per process; the library stays loaded.
const Functions& Found()
{
    // Initialising a local static is thread-safe: a second caller waits until the table is filled.
    static const Functions found = [] {
        Functions f;
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
            f.delayExecution = ModuleFunction<DelayExecutionFn>(ntdll, "NtDelayExecution");
        CScopedModule winmm(LoadSystemLibrary(L"winmm.dll"));
        if (winmm.IsValid()) {
            f.beginPeriod = ModuleFunction<TimePeriodFn>(winmm, "timeBeginPeriod");
            f.endPeriod = ModuleFunction<TimePeriodFn>(winmm, "timeEndPeriod");
            // A raise that could not be undone is useless, so both are kept or neither.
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
    // The flag implies endPeriod is set; the period must match the one begun.
    if (m_bPeriodRaised) Found().endPeriod(kPeriodMs);
}

void CSimPreciseSleep::Prepare()
{
    Found();
}

void CSimPreciseSleep::Begin()
{
    if (m_bBegun) return;
    // Set before the attempt, so a refused raise is not retried.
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
    // 0.5 ms becomes -5000; under 0.00005 ms rounds to 0 and counts as slept.
    interval.QuadPart = -std::llround(ms * 10000.0); // relative, in 100 ns
    if (interval.QuadPart == 0) return true;
    return f.delayExecution(FALSE, &interval) >= 0; // an NTSTATUS: success is not negative
}
