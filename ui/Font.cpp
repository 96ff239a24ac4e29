/*
 * Creates GDI fonts and hands each new handle to the owning member through Attach; a failed
 * creation returns FALSE before Attach, so the font already held stays in place.
 */
#include "ui/Font.h"

BOOL CFont::CreateIndirect(const LOGFONTW& lf)
{
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return FALSE;
    Attach(font);
    return TRUE;
}

BOOL CFont::Create(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                   DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                   DWORD pitchAndFamily, const wchar_t* face)
{
    HFONT font = CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, face);
    if (!font) return FALSE;
    Attach(font);
    return TRUE;
}

void CFont::Attach(HFONT font)
{
    m_hFont.Reset(font);
}

HFONT CFont::Detach()
{
    return m_hFont.Release();
}

void CFont::Delete()
{
    m_hFont.Close();
}

BOOL CFont::GetLogFont(LOGFONTW& lf) const
{
    if (!m_hFont) return FALSE;
    // GetObjectW returns the number of bytes it stored, so anything other than the full LOGFONTW
    // size counts as failure.
    return GetObjectW(m_hFont, sizeof(lf), &lf) == sizeof(lf);
}
