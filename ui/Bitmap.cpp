/*
 * Owns a GDI bitmap and can produce it at a wanted pixel size from resources drawn at a few sizes.
 * An exact match is loaded as it is. Otherwise the nearest suitable drawing is loaded into a
 * temporary, its pixels are read out as 32-bit rows, rescaled in memory and copied into a new DIB
 * section, which then moves into this object.
 */
#include "ui/Bitmap.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/ScopedGetDC.h"
#include "ui/ImageScale.h"

namespace {
BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
} // namespace

BOOL CBitmap::LoadFromResource(HINSTANCE module, UINT id)
{
    HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    if (!image) return FALSE;
    Attach(static_cast<HBITMAP>(image));
    return TRUE;
}

void CBitmap::Attach(HBITMAP bitmap)
{
    m_hBitmap.Reset(bitmap);
}

HBITMAP CBitmap::Detach()
{
    return m_hBitmap.Release();
}

void CBitmap::Delete()
{
    m_hBitmap.Close();
}

BOOL CBitmap::GetSize(SIZE& size) const
{
    BITMAP bm{};
    // GetObjectW returns the bytes it wrote, so anything but the full structure counts as failure
    // and leaves size untouched.
    if (!m_hBitmap || GetObjectW(m_hBitmap, sizeof(bm), &bm) != sizeof(bm)) return FALSE;
    size.cx = bm.bmWidth;
    size.cy = bm.bmHeight;
    return TRUE;
}

BOOL CBitmap::LoadForSize(HINSTANCE module, const BitmapAtSize* sizes, size_t count, int size)
{
    if (!sizes || count == 0 || size <= 0) return FALSE;
    // The one drawn at the size, else the smallest larger one, else the largest.
    const BitmapAtSize* larger = nullptr;
    const BitmapAtSize* largest = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const BitmapAtSize& s = sizes[i];
        if (s.size == size) return LoadFromResource(module, s.id);
        // With drawings of 16, 24 and 32, a size of 20 takes the 24 and scales it down; 48 finds
        // nothing larger and scales up the 32.
        if (s.size > size && (!larger || s.size < larger->size)) larger = &s;
        if (!largest || s.size > largest->size) largest = &s;
    }
    const BitmapAtSize* best = larger ? larger : largest;
    CBitmap source;
    SIZE from{};
    if (!source.LoadFromResource(module, best->id) || !source.GetSize(from)) return FALSE;
    BITMAPINFO info = TopDown32(from.cx, from.cy);
    // At 32 bits a pixel the rows need no padding, so width times height elements hold the image
    // exactly.
    std::vector<uint32_t> pixels(size_t(from.cx) * size_t(from.cy));
    {
        CScopedGetDC screen(nullptr);
        if (!screen || GetDIBits(screen, source, 0, UINT(from.cy), pixels.data(), &info, DIB_RGB_COLORS) != from.cy)
            return FALSE;
    }
    std::vector<uint32_t> scaled = ScaleImageByArea(pixels, from.cx, from.cy, size, size);
    if (scaled.empty()) return FALSE;
    // Opaque everywhere: a control that draws 32-bit images with their alpha shows it the same.
    for (uint32_t& p : scaled) p |= 0xFF000000u;
    info = TopDown32(size, size);
    void* bits = nullptr;
    CBitmap made;
    // The pixel memory behind bits belongs to the section and goes with it, so it is not freed on
    // its own.
    made.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!made.Get() || !bits) return FALSE;
    std::memcpy(bits, scaled.data(), scaled.size() * sizeof scaled[0]);
    GdiFlush();
    *this = std::move(made);
    return TRUE;
}
