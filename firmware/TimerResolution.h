#pragma once
// CTimerResolution: asks for the system timer's 1 ms resolution while it is raised, so that
// a Sleep(1) lasts about 1 ms rather than a whole scheduler tick (up to 15.6 ms by default),
// which over the hundreds of blocks of an upload would cost seconds.
//
// winmm.dll, which offers the call, is not one of the system's known DLLs: a load-time import
// or a LoadLibrary by name would take a winmm.dll from the program's folder (say, Downloads)
// first. It is loaded at run time from the system folder only, once per process, and kept.
// Raise and Release on one thread; the object releases in its destructor.

class CTimerResolution {
public:
    CTimerResolution() = default;
    ~CTimerResolution() { Release(); }
    CTimerResolution(const CTimerResolution&) = delete;
    CTimerResolution& operator=(const CTimerResolution&) = delete;

    // True when 1 ms is in force for this object (raised now or before).
    bool Raise();
    void Release();
    bool Raised() const { return m_bRaised; }

private:
    bool m_bRaised = false;
};
