#pragma once
// CCriticalSection: a CRITICAL_SECTION initialised with its owner and deleted with it. It
// neither copies nor moves: threads that wait in it hold its address. It converts to the
// CRITICAL_SECTION it holds, for CCriticalSectionLock.
#include <windows.h>

class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_cs); }
    ~CCriticalSection() { DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    CRITICAL_SECTION& Get() { return m_cs; }
    operator CRITICAL_SECTION&() { return m_cs; }

private:
    CRITICAL_SECTION m_cs;
};
