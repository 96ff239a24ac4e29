#pragma once
// The tests' clock for measuring how long something took on the wire: milliseconds of the
// performance counter (sub-millisecond, unlike GetTickCount64).
#include <windows.h>

inline double TestClockMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}
