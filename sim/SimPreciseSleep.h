#pragma once
// CSimPreciseSleep: the short sleeps of the paced line. A paced byte leaves every 1.0417 ms,
// but a wait on events ends on whole milliseconds and late (under Wine a 1 ms wait takes about
// 1.35 ms), which would put two bytes together now and then. So the I/O thread sleeps out the
// last stretch before a byte's due time with NtDelayExecution, which takes 100 ns units (under
// Wine it ends within about 0.1 ms of its time). On Windows such a sleep ends on the system
// timer's tick, 15.6 ms by default; while an object is begun it holds the tick at 1 ms.
//
// Both functions are looked up at run time, so that the simulator imports neither library:
// ntdll.dll is in every process; winmm.dll is loaded from the system folder on first use and
// kept for the life of the process (under Wine every load and unload of a library keeps a
// little memory for good). Without them the caller waits as it would otherwise.
//
// Used by one thread at a time (the I/O thread that owns it).
class CSimPreciseSleep {
public:
    CSimPreciseSleep() = default;
    ~CSimPreciseSleep(); // gives the 1 ms tick back
    CSimPreciseSleep(const CSimPreciseSleep&) = delete;
    CSimPreciseSleep& operator=(const CSimPreciseSleep&) = delete;

    // Looks the functions up now, on the calling thread, so that a paced thread never waits
    // for the library to load (under Wine that takes tens of milliseconds) while a reply is due.
    static void Prepare();
    // Holds the system timer at 1 ms from now on (once; later calls do nothing).
    void Begin();
    // Sleeps about ms milliseconds (returns at once for ms <= 0). False when this system has
    // no such sleep or it failed; the caller then waits its usual way.
    bool SleepMs(double ms);

private:
    bool m_bBegun = false;
    bool m_bPeriodRaised = false;
};
