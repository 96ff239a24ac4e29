#pragma once
// What a process and the wineserver did over a stretch, for the rest and idle figures, and the
// memory mappings printed beside them.
#include <windows.h>

#include <cstddef>
#include <string>

#include "bench/UnixProcess.h"

// What a process and the wineserver did over a stretch: processor time and thread switches.
// The kernel counts processor time in ticks of 10 ms, so a percentage is only as fine as one
// tick over the stretch: CpuText gives it with the tick count.
struct ProcessRest {
    double seconds = 0;
    unsigned long long ticks = 0, serverTicks = 0;
    double switchesPerSecond = 0, serverSwitchesPerSecond = 0;
    unsigned threads = 0;
    double Percent(unsigned long long n) const
    {
        return seconds > 0 ? double(n) * 10.0 / (seconds * 1000.0) * 100.0 : 0;
    }
    double CpuPercent() const { return Percent(ticks); }
    double ServerPercent() const { return Percent(serverTicks); }
};

// The decimals that one tick of tickPercent carries: no more than that.
int DigitsOf(double tickPercent);
// "0.13 % (8 ticks)": a percentage of one core with no more digits than one tick of the
// stretch carries.
std::string CpuText(unsigned long long ticks, double seconds);
// Reads both processes' counts, waits ms and reads them again.
bool MeasureRest(const CUnixProcess& program, const CUnixProcess& server, DWORD ms, ProcessRest& r);
// The most largest mappings and anonymous regions of the process, on two lines.
void PrintMappings(const char* who, const CUnixProcess& p, size_t most);
