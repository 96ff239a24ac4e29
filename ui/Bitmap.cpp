#include "ui/Bitmap.h"

#include <utility>

CBitmap::~CBitmap()
{
    Delete();
}

CBitmap::CBitmap(CBitmap&& other) noexcept : m_hBitmap(other.Detach())
{
}

CBitmap& CBitmap::operator=(CBitmap&& other) noexcept
{
    if (this != &other)
        Attach(other.Detach());
    return *this;
}

BOOL CBitmap::LoadFromResource(HINSTANCE module, UINT id)
{
    HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    if (!image)
        return FALSE;
    Attach(static_cast<HBITMAP>(image));
    return TRUE;
}

void CBitmap::Attach(HBITMAP bitmap)
{
    if (bitmap == m_hBitmap)
        return;
    Delete();
    m_hBitmap = bitmap;
}

HBITMAP CBitmap::Detach()
{
    return std::exchange(m_hBitmap, nullptr);
}

void CBitmap::Delete()
{
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
}

BOOL CBitmap::GetSize(SIZE& size) const
{
    BITMAP bm{};
    if (!m_hBitmap || GetObjectW(m_hBitmap, sizeof(bm), &bm) != sizeof(bm))
        return FALSE;
    size.cx = bm.bmWidth;
    size.cy = bm.bmHeight;
    return TRUE;
}
