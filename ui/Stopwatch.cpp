/*
 * Converts performance-counter readings to milliseconds and measures laps between them.
 */
#include "ui/Stopwatch.h"

double CStopwatch::NowMs()
{
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        // At 10,000,000 ticks a second this gives 10,000, so 25,000 ticks make 2.5 ms.
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}

double CStopwatch::LapMs()
{
    const double now = NowMs();
    const double lap = now - m_lapMs;
    m_lapMs = now;
    return lap;
}
