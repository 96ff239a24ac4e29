#pragma once
// Milliseconds on the performance counter, for the timings the debug trace reports. The
// counter is the system's, so the times of two processes can be laid side by side.
#include <windows.h>

class CStopwatch {
public:
    CStopwatch() : m_startMs(NowMs()) {}

    // The counter in milliseconds.
    static double NowMs();
    double StartMs() const { return m_startMs; }
    double ElapsedMs() const { return NowMs() - m_startMs; }
    // The time since the last lap (or the start), and a new lap from now.
    double LapMs();

private:
    double m_startMs;
    double m_lapMs = m_startMs;
};
