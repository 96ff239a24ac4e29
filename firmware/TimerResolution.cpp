#include "firmware/TimerResolution.h"
#include <windows.h>

namespace {

typedef UINT(WINAPI* TimePeriodFn)(UINT);

struct TimePeriodCalls {
    TimePeriodFn begin = nullptr;
    TimePeriodFn end = nullptr;
};

HMODULE LoadSystemWinmm()
{
    // LOAD_LIBRARY_SEARCH_SYSTEM32 needs the loader update of Windows 7 (KB2533623); without
    // it the call fails with ERROR_INVALID_PARAMETER and the full path does the same.
    if (HMODULE module = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t name[] = L"\\winmm.dll";
    if (length == 0 || length + sizeof name / sizeof name[0] > MAX_PATH) return nullptr;
    for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) path[length + i] = name[i];
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

const TimePeriodCalls& Calls()
{
    // Initialised once, thread-safely, on first use; the module is never freed.
    static const TimePeriodCalls calls = [] {
        TimePeriodCalls c;
        if (HMODULE winmm = LoadSystemWinmm()) {
            c.begin = reinterpret_cast<TimePeriodFn>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
            c.end = reinterpret_cast<TimePeriodFn>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")));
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
    Calls().end(kPeriodMs);
    m_bRaised = false;
}
