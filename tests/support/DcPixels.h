#pragma once
// The pixels that a device context shows, copied out in one blit: the tests and the benchmark
// read the screen (or a window's DC) this way rather than pixel by pixel.
#include <windows.h>

#include <vector>

// The width x height pixels at (x, y) of dc, row by row from the top, as COLORREF values
// (0x00BBGGRR); empty when they cannot be copied.
std::vector<COLORREF> CopyDcPixels(HDC dc, int x, int y, int width, int height);
