/*
 * Keeps one font handle in a scoped member, so the defaulted moves and the implicit destructor
 * leave ownership to that member.
 */
#pragma once
// Owning wrapper of an HFONT (deleted with the object; movable, not copyable).
#include "base/ScopedGdiObj.h"

#include <windows.h>

class CFont {
public:
    CFont() = default;
    // Explicit, so that a bare HFONT never becomes owned through a silent conversion.
    explicit CFont(HFONT font) : m_hFont(font) {}
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    CFont(CFont&&) noexcept = default;
    CFont& operator=(CFont&&) noexcept = default;

    BOOL CreateIndirect(const LOGFONTW& lf);
    BOOL Create(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                DWORD pitchAndFamily, const wchar_t* face);
    void Attach(HFONT font);
    HFONT Detach();
    void Delete();
    BOOL GetLogFont(LOGFONTW& lf) const;

    // Lends the handle to GDI calls; the object goes on owning it.
    operator HFONT() const { return m_hFont.Get(); }
    HFONT Get() const { return m_hFont.Get(); }

private:
    CScopedGdiObj<HFONT> m_hFont;
};
