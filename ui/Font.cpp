#include "ui/Font.h"

#include <utility>

CFont::~CFont()
{
    Delete();
}

CFont::CFont(CFont&& other) noexcept : m_hFont(other.Detach())
{
}

CFont& CFont::operator=(CFont&& other) noexcept
{
    if (this != &other)
        Attach(other.Detach());
    return *this;
}

BOOL CFont::CreateIndirect(const LOGFONTW& lf)
{
    HFONT font = CreateFontIndirectW(&lf);
    if (!font)
        return FALSE;
    Attach(font);
    return TRUE;
}

BOOL CFont::Create(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                   DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                   DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const wchar_t* face)
{
    HFONT font = CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                             charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
    if (!font)
        return FALSE;
    Attach(font);
    return TRUE;
}

void CFont::Attach(HFONT font)
{
    if (font == m_hFont)
        return;
    Delete();
    m_hFont = font;
}

HFONT CFont::Detach()
{
    return std::exchange(m_hFont, nullptr);
}

void CFont::Delete()
{
    if (m_hFont)
        DeleteObject(m_hFont);
    m_hFont = nullptr;
}

BOOL CFont::GetLogFont(LOGFONTW& lf) const
{
    if (!m_hFont)
        return FALSE;
    return GetObjectW(m_hFont, sizeof(lf), &lf) == sizeof(lf);
}
