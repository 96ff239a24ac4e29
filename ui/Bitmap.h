#pragma once
// Owning wrapper of an HBITMAP (deleted with the object; movable, not copyable).
#include "base/ScopedGdiObj.h"

#include <windows.h>

class CBitmap {
public:
    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    CBitmap(CBitmap&&) noexcept = default;
    CBitmap& operator=(CBitmap&&) noexcept = default;

    // Loads a BITMAP resource; FALSE (and nothing held) when it is missing.
    BOOL LoadFromResource(HINSTANCE module, UINT id);
    void Attach(HBITMAP bitmap);
    HBITMAP Detach();
    void Delete();
    BOOL GetSize(SIZE& size) const;

    operator HBITMAP() const { return m_hBitmap.Get(); }
    HBITMAP Get() const { return m_hBitmap.Get(); }

private:
    CScopedGdiObj<HBITMAP> m_hBitmap;
};
