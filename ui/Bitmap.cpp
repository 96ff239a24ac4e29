/*
 * Loads a bitmap resource into an owning handle and reads its size in pixels back from GDI.
 */
#include "ui/Bitmap.h"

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
    // A null or non-bitmap handle leaves size untouched; GetObjectW returns the number of bytes it
    // stored.
    if (!m_hBitmap || GetObjectW(m_hBitmap, sizeof(bm), &bm) != sizeof(bm)) return FALSE;
    size.cx = bm.bmWidth;
    size.cy = bm.bmHeight;
    return TRUE;
}
