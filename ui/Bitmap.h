#pragma once
// Owning wrapper of an HBITMAP (deleted with the object; movable, not copyable).
#include "base/ScopedGdiObj.h"

#include <cstddef>
#include <windows.h>

// One square image drawn at one size in pixels: a bitmap resource.
struct BitmapAtSize {
    int size;
    UINT id;
};

class CBitmap {
public:
    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    CBitmap(CBitmap&&) noexcept = default;
    CBitmap& operator=(CBitmap&&) noexcept = default;

    // Loads a BITMAP resource; FALSE (and nothing held) when it is missing.
    BOOL LoadFromResource(HINSTANCE module, UINT id);
    // The image of sizes (drawn at several sizes) at size x size pixels: the one drawn at that
    // size, else the next larger one made smaller by area (ui/ImageScale.h), else the largest
    // made larger the same way. FALSE (and nothing held) when no resource loads.
    BOOL LoadForSize(HINSTANCE module, const BitmapAtSize* sizes, size_t count, int size);
    void Attach(HBITMAP bitmap);
    HBITMAP Detach();
    void Delete();
    BOOL GetSize(SIZE& size) const;

    operator HBITMAP() const { return m_hBitmap.Get(); }
    HBITMAP Get() const { return m_hBitmap.Get(); }

private:
    CScopedGdiObj<HBITMAP> m_hBitmap;
};
