/*
 * Turns two readings of a process's kernel counters into rates, and prints its memory mappings.
 * MeasureRest fills a ProcessRest from the differences between the readings; CpuText, with the
 * help of DigitsOf, puts such tick counts into words. PrintMappings stands apart and asks the
 * process for its mappings itself.
 */
#include "bench/ProcessRest.h"

#include <cmath>
#include <cstdio>

#include "bench/BenchTools.h"

// Adds a decimal while one tick is smaller than the last place, up to three: over 60 s a tick is
// 0.0167 %, below 1 and 0.1 but not 0.01, so two decimals.
int DigitsOf(double tickPercent)
{
    int digits = 0;
    while (digits < 3 && tickPercent < 1.0 / std::pow(10.0, digits)) ++digits;
    return digits;
}

std::string CpuText(unsigned long long ticks, double seconds)
{
    const double tickPercent = seconds > 0 ? 1.0 / seconds : 100.0; // 10 ms of seconds * 1000 ms, in %
    char text[64];
    snprintf(text, sizeof text, "%.*f %% (%llu tick%s)", DigitsOf(tickPercent), double(ticks) * tickPercent, ticks,
             ticks == 1 ? "" : "s");
    return text;
}

bool MeasureRest(const CUnixProcess& program, const CUnixProcess& server, DWORD ms, ProcessRest& r)
{
    CUnixProcess::Sample a{}, b{}, sa{}, sb{};
    if (!program.Read(a)) return false;
    server.Read(sa);
    const double t0 = NowMs();
    Sleep(ms);
    // Sleep may overrun, so the rates divide by the measured time and not by ms.
    const double elapsed = NowMs() - t0;
    if (!program.Read(b)) return false;
    server.Read(sb);
    r.seconds = elapsed / 1000.0;
    r.ticks = b.cpuTicks - a.cpuTicks;
    r.serverTicks = sb.cpuTicks - sa.cpuTicks;
    r.switchesPerSecond = double(b.switches - a.switches) / r.seconds;
    r.serverSwitchesPerSecond = double(sb.switches - sa.switches) / r.seconds;
    r.threads = b.threads;
    return true;
}

void PrintMappings(const char* who, const CUnixProcess& p, size_t most)
{
    const auto groups = p.Mappings();
    std::printf("[bench] memory %-11s largest mappings (resident / private KiB):", who);
    for (size_t i = 0; i < groups.size() && i < most; ++i)
        std::printf("%s %s %llu/%llu", i ? "," : "", groups[i].name.c_str(), groups[i].rssKiB, groups[i].privateKiB);
    std::printf("\n");
    // The private memory without a file, region by region, with [heap] (the Unix side's malloc).
    std::printf("[bench] memory %-11s largest anonymous regions (resident KiB):", who);
    size_t shown = 0;
    for (const auto& g : p.Mappings(true)) {
        if (g.name.rfind("anonymous", 0) != 0 && g.name != "[heap]") continue;
        // Counts only the groups that passed the filter, and ends the list when one more than most
        // turns up.
        if (shown++ == most) break;
        std::printf("%s %s %llu", shown > 1 ? "," : "", g.name.c_str(), g.rssKiB);
    }
    std::printf("\n");
}
