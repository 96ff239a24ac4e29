/*
 * Pairs each successful timeBeginPeriod with one timeEndPeriod of the same period, through
 * function pointers looked up once and shared by all objects.
 */
#include "firmware/TimerResolution.h"
#include "base/SystemLibrary.h"
#include <windows.h>

namespace {

typedef UINT(WINAPI* TimePeriodFn)(UINT);

struct TimePeriodCalls {
    TimePeriodFn begin = nullptr;
    TimePeriodFn end = nullptr;
};

const TimePeriodCalls& Calls()
{
    // Initialised once, thread-safely, on first use; the module is never freed.
    static const TimePeriodCalls calls = [] {
        TimePeriodCalls c;
        if (HMODULE winmm = LoadSystemLibrary(L"winmm.dll")) {
            c.begin = ModuleFunction<TimePeriodFn>(winmm, "timeBeginPeriod");
            c.end = ModuleFunction<TimePeriodFn>(winmm, "timeEndPeriod");
            // Both or neither: without timeEndPeriod a raised period could not be undone, so Raise
            // need test begin alone.
            if (!c.begin || !c.end) c = TimePeriodCalls();
        }
        return c;
    }();
    return calls;
}

constexpr UINT kPeriodMs = 1;
constexpr UINT kNoError = 0; // TIMERR_NOERROR

} // namespace

bool CTimerResolution::Raise()
{
    if (m_bRaised) return true;
    const TimePeriodCalls& calls = Calls();
    m_bRaised = calls.begin != nullptr && calls.begin(kPeriodMs) == kNoError;
    return m_bRaised;
}

void CTimerResolution::Release()
{
    if (!m_bRaised) return;
    // m_bRaised is true only after begin succeeded, so end is non-null here and matches that one
    // call.
    Calls().end(kPeriodMs);
    m_bRaised = false;
}
