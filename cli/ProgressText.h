#pragma once
// The console progress bar of the firmware upload, as text:
//   [############------------------]  40%  11059/27648 bytes  0:16 left
// The share is the bytes of the image the boot loader has accepted so far; the time left is
// the time taken so far spread over the bytes still to go. No windows here.
#include <cstdint>
#include <string>

constexpr int kProgressBarWidth = 30;

// Percentage 0 to 100 of done out of total (100 for an empty image; done is capped at total).
int ProgressPercent(uint32_t done, uint32_t total);
// "m:ss" (or "h:mm:ss" from an hour on); "--:--" when nothing is known yet.
std::string DurationText(uint64_t ms, bool known = true);
// The whole line, without line end or carriage return.
std::string ProgressBarText(uint32_t done, uint32_t total, uint64_t elapsedMs, int width = kProgressBarWidth);
