#pragma once
// Owning wrapper of an HBITMAP (deleted with the object; movable, not copyable).
#include <windows.h>

class CBitmap
{
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    CBitmap(CBitmap&& other) noexcept;
    CBitmap& operator=(CBitmap&& other) noexcept;

    // Loads a BITMAP resource; FALSE (and nothing held) when it is missing.
    BOOL LoadFromResource(HINSTANCE module, UINT id);
    void Attach(HBITMAP bitmap);
    HBITMAP Detach();
    void Delete();
    BOOL GetSize(SIZE& size) const;

    operator HBITMAP() const { return m_hBitmap; }
    HBITMAP Get() const { return m_hBitmap; }

private:
    HBITMAP m_hBitmap = nullptr;
};
