/*
 * Copies a rectangle of a device context into a 32-bit bitmap whose memory is directly readable,
 * then converts each pixel to a COLORREF. Any failing step returns an empty vector.
 */
#include "tests/support/DcPixels.h"
#include "base/ScopedGdiObj.h"
#include "base/ScopedMemDC.h"
#include "base/ScopedSelect.h"

#include <cstdint>

std::vector<COLORREF> CopyDcPixels(HDC dc, int x, int y, int width, int height)
{
    std::vector<COLORREF> pixels;
    if (!dc || width <= 0 || height <= 0) return pixels;
    CScopedMemDC mem(CreateCompatibleDC(dc));
    if (!mem.IsValid()) return pixels;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    CScopedGdiObj<HBITMAP> dib(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib.IsValid() || !bits) return pixels;
    CScopedSelect selected(mem, dib);
    if (!BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY)) return pixels;
    // GDI may batch its calls; without the flush, bits could be read before the blit has reached
    // them.
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits); // 0x00RRGGBB
    pixels.resize(static_cast<size_t>(width) * height);
    // Red and blue swap places: 0x00112233 becomes 0x00332211.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF);
    return pixels;
}
