#include "ui/DpiLayout.h"

#include <commctrl.h>
#include <cstring>

#include "ui/Dpi.h"

namespace {
bool IsClass(HWND hWnd, const wchar_t* name)
{
    wchar_t cls[32] = L"";
    GetClassNameW(hWnd, cls, 32);
    return _wcsicmp(cls, name) == 0;
}

bool SameFont(const LOGFONTW& a, const LOGFONTW& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

void CDpiLayout::Capture(HWND parent, UINT dpi)
{
    if (IsCaptured() || !parent || dpi == 0) return;
    m_baseDpi = dpi;
    CaptureChildren(parent);
}

void CDpiLayout::CaptureChildren(HWND parent)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Child c{child, {}, false, {}};
        GetWindowRect(child, &c.rect);
        // A combo box's window is as tall as its list when dropped; its closed rectangle would
        // leave the list no room.
        if (IsClass(child, WC_COMBOBOXW)) {
            RECT dropped{};
            if (SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)))
                c.rect.bottom = c.rect.top + (dropped.bottom - dropped.top);
        }
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&c.rect), 2);
        if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)))
            c.hasFont = GetObjectW(font, sizeof c.font, &c.font) == int(sizeof c.font);
        m_children.push_back(c);
        if (IsClass(child, WC_IPADDRESSW)) CaptureChildren(child);
    }
}

BOOL CDpiLayout::MakeScaledFont(CFont& made, const LOGFONTW& atBase, UINT baseDpi, UINT dpi)
{
    LOGFONTW lf = atBase;
    lf.lfHeight = CDpi::Scale(atBase.lfHeight, dpi, baseDpi);
    lf.lfWidth = CDpi::Scale(atBase.lfWidth, dpi, baseDpi);
    return made.CreateIndirect(lf);
}

SIZE CDpiLayout::ScaledSize(SIZE atBase, UINT dpi) const
{
    if (!IsCaptured()) return atBase;
    return SIZE{CDpi::Scale(atBase.cx, dpi, m_baseDpi), CDpi::Scale(atBase.cy, dpi, m_baseDpi)};
}

void CDpiLayout::Apply(UINT dpi)
{
    if (!IsCaptured() || dpi == 0) return;
    // The fonts for the new scale first: a child lets go of its old font only when it gets
    // its new one.
    std::vector<CFont> fonts;
    std::vector<LOGFONTW> made;
    std::vector<HFONT> fontOf(m_children.size(), nullptr);
    for (size_t i = 0; i < m_children.size(); ++i) {
        const Child& c = m_children[i];
        if (!c.hasFont) continue;
        size_t k = 0;
        while (k < made.size() && !SameFont(made[k], c.font)) ++k;
        if (k == made.size()) {
            CFont font;
            if (!MakeScaledFont(font, c.font, m_baseDpi, dpi)) continue;
            made.push_back(c.font);
            fonts.push_back(std::move(font));
        }
        fontOf[i] = fonts[k].Get();
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        const Child& c = m_children[i];
        if (!IsWindow(c.hWnd)) continue;
        if (fontOf[i]) SendMessageW(c.hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf[i]), FALSE);
        const int left = CDpi::Scale(c.rect.left, dpi, m_baseDpi);
        const int top = CDpi::Scale(c.rect.top, dpi, m_baseDpi);
        const int right = CDpi::Scale(c.rect.right, dpi, m_baseDpi);
        const int bottom = CDpi::Scale(c.rect.bottom, dpi, m_baseDpi);
        SetWindowPos(c.hWnd, nullptr, left, top, right - left, bottom - top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    m_fonts = std::move(fonts);
}
