/*
 * Turns byte counts and elapsed time into one line of progress text. ProgressBarText caps the
 * count, then takes the percentage and the remaining time from the other two functions.
 */
#include "cli/ProgressText.h"
#include <cstdio>

int ProgressPercent(uint32_t done, uint32_t total)
{
    if (total == 0) return 100;
    if (done > total) done = total;
    // Widened before multiplying, as done * 100 can exceed 32 bits; the division rounds down, so
    // 100 appears only when done reaches total.
    return static_cast<int>(static_cast<uint64_t>(done) * 100 / total);
}

std::string DurationText(uint64_t ms, bool known)
{
    if (!known) return "--:--";
    // Rounded to the nearest second before the hour test, so 3599500 ms gives "1:00:00" and not
    // "60:00".
    const uint64_t seconds = (ms + 500) / 1000;
    char text[32];
    if (seconds >= 3600)
        snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                 static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    else
        snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                 static_cast<unsigned>(seconds % 60));
    return text;
}

std::string ProgressBarText(uint32_t done, uint32_t total, uint64_t elapsedMs, int width)
{
    if (width < 1) width = 1;
    if (done > total) done = total;
    const int percent = ProgressPercent(done, total);
    const int filled = total == 0 ? width : static_cast<int>(static_cast<uint64_t>(done) * width / total);
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '-') + "]";
    // The rest of the time at the pace so far; unknown before the first byte was accepted.
    const bool known = done > 0 || total == 0;
    // With 2000 of 8000 bytes done in 6000 ms, 6000 * 6000 / 2000 leaves 18000 ms, shown as
    // "0:18".
    const uint64_t left = done > 0 ? elapsedMs * (total - done) / done : 0;
    char text[96];
    snprintf(text, sizeof text, " %3d%%  %u/%u bytes  %s left", percent, static_cast<unsigned>(done),
             static_cast<unsigned>(total), DurationText(left, known).c_str());
    return bar + text;
}
