/*
 * Paints a progress bar from its own position, range and colours. SetPos stores a position and
 * decides by the bar's pixel width whether to call RedrawNow, which brings WM_PAINT to WindowProc
 * and from there to Paint. Paint lays down the field, the frame and the two parts of the bar, then
 * writes the result of DisplayText over each part. Fraction divides by the width of the range, so
 * its callers first rule out an empty one.
 */
#include "update/ProgTextCtrl.h"
#include "text/SafeFormat.h"
#include "base/ScopedGdiObj.h"
#include "base/ScopedPaint.h"
#include "base/ScopedSelect.h"
#include "ui/Dpi.h"

namespace {

// A solid rectangle without a brush object: an opaque ExtTextOut of no text.
void FillSolid(HDC dc, const RECT& r, COLORREF colour)
{
    // At either end of the range one part of the bar has no width and is skipped. The colour set
    // below stays in the DC, which does not disturb the text, as that is drawn transparent.
    if (r.right <= r.left || r.bottom <= r.top) return;
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// A sunken edge e pixels wide: topLeft along the top and left side, bottomRight along the others.
void Draw3dFrame(HDC dc, const RECT& r, LONG e, COLORREF topLeft, COLORREF bottomRight)
{
    const LONG w = r.right - r.left;
    const LONG h = r.bottom - r.top;
    // Top and left stop short of the far corners, which take the bottomRight colour. For 100 by 20
    // pixels and e = 1, the top covers x 0 to 98 and the left side y 0 to 18; column 99 and row 19
    // run their full length.
    FillSolid(dc, RECT{r.left, r.top, r.left + w - e, r.top + e}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + e, r.top + h - e}, topLeft);
    FillSolid(dc, RECT{r.right - e, r.top, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.left, r.bottom - e, r.right, r.bottom}, bottomRight);
}

// The text is centred in box while clip decides which piece of it shows. Both calls must pass the
// same box, or the two halves of a letter would not meet.
void DrawClipped(HDC dc, const std::wstring& text, RECT box, const RECT& clip, COLORREF colour)
{
    if (clip.right <= clip.left) return;
    CScopedGdiObj<HRGN> region(CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom));
    if (!region) return;
    // The DC works with a copy of the region, so the region object can be freed at the end of this
    // function.
    SelectClipRgn(dc, region);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), int(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Without this the next part would still be confined to this one's clip.
    SelectClipRgn(dc, nullptr);
}

} // namespace

// Each text colour is the fill of the opposite part, so the text stands out on both sides of the
// bar's edge.
CProgTextCtrl::CProgTextCtrl()
    : m_clrBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrBk(GetSysColor(COLOR_WINDOW)),
      m_clrTextOnBk(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrTextOnBar(GetSysColor(COLOR_WINDOW)),
      m_nDpi(CDpi::kDefault)
{
}

CProgTextCtrl::~CProgTextCtrl() = default;

double CProgTextCtrl::Fraction() const
{
    // The casts come before the division, which would otherwise drop the fraction: position 30 in
    // 0 to 120 gives 0.25. The result stays within 0 to 1 just while the position lies in the
    // range, which SetPos does not check.
    return double(m_nPos - m_nLower) / double(m_nUpper - m_nLower);
}

int CProgTextCtrl::SetPos(int pos)
{
    if (!m_hWnd || !IsWindow(m_hWnd)) return -1;
    m_strText.clear();
    const int old = m_nPos;
    m_nPos = pos;
    if (m_nUpper <= m_nLower) {
        // Nothing to draw for an empty range; the paint only acknowledges the request.
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return old;
    }
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const double f = Fraction();
    // The width over the whole client area serves as a measure of change; Paint works out the real
    // edge inside the margin. With 256 pixels and a range of 0 to 512, positions 100 and 101 both
    // give 50 and 102 gives 51.
    const int width = int(f * (client.right - client.left));
    // While the percentage is above 0, a position change that moves no pixel costs no paint.
    if (width == m_nBarWidth && int(f * 100) != 0) return old;
    m_nBarWidth = width;
    RedrawNow();
    return old;
}

void CProgTextCtrl::SetRange(short lower, short upper)
{
    // The remembered bar width is left as it is, so new bounds show with the next paint.
    m_nLower = lower;
    m_nUpper = upper;
}

void CProgTextCtrl::SetTextFont(HFONT font)
{
    LOGFONTW lf{};
    // A null handle or one that is not a font leaves the present font in use.
    if (!font || GetObjectW(font, sizeof lf, &lf) != int(sizeof lf)) return;
    lf.lfWeight = FW_NORMAL;
    // The control holds a font of its own, made before the old one is replaced, so a failure keeps
    // the old one.
    CFont created;
    if (!created.CreateIndirect(lf)) return;
    m_font = std::move(created);
    RedrawNow();
}

void CProgTextCtrl::SetDpi(UINT dpi)
{
    if (dpi == 0 || dpi == m_nDpi) return;
    m_nDpi = dpi;
    // No real position gives -1, so the next SetPos cannot take its shortcut.
    m_nBarWidth = -1;
    RedrawNow();
}

void CProgTextCtrl::RedrawNow()
{
    // RDW_UPDATENOW has the window painted before the call returns, so progress shows even while
    // the thread fetches no messages.
    if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

std::wstring CProgTextCtrl::DisplayText() const
{
    if (!m_strText.empty()) return m_strText;
    if (m_nUpper <= m_nLower) return std::wstring();
    // The fraction is cut, not rounded: 99.9 % shows as 99. Below 1 % there is no text.
    const int percent = int(Fraction() * 100);
    if (percent == 0) return std::wstring();
    // The pattern comes from a language file: only "%d" and "%%" expand, nothing reaches printf.
    return FormatPercentText(GetText(), percent);
}

void CProgTextCtrl::Paint(HDC dc)
{
    if (m_nLower >= m_nUpper) return;
    RECT r{};
    GetClientRect(m_hWnd, &r);
    const double f = Fraction();
    CScopedSelect font(dc, m_font.Get());

    // The whole area is filled first, because WM_ERASEBKGND draws nothing; this colour stays
    // visible between frame and bar.
    FillSolid(dc, r, GetSysColor(COLOR_WINDOW));
    const LONG edge = CDpi::Scale(1, m_nDpi);
    const LONG margin = CDpi::Scale(2, m_nDpi);
    Draw3dFrame(dc, r, edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));

    RECT inner{r.left + margin, r.top + margin, r.right - margin, r.bottom - margin};
    // For a client 200 wide and a margin of 2, inner runs from 2 to 198; at 0.25 the split is 2 +
    // 49 = 51. Both parts share that edge without gap or overlap, as a rectangle's right side is
    // exclusive.
    const LONG split = inner.left + LONG((inner.right - inner.left) * f);
    const RECT done{inner.left, inner.top, split, inner.bottom};
    const RECT rest{split, inner.top, inner.right, inner.bottom};
    FillSolid(dc, done, m_clrBar);
    FillSolid(dc, rest, m_clrBk);

    const std::wstring text = DisplayText();
    if (text.empty()) return;
    // The DC may be the caller's, passed in wParam, so its mode and text colour are put back at
    // the end.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    DrawClipped(dc, text, inner, done, m_clrTextOnBar);
    DrawClipped(dc, text, inner, rest, m_clrTextOnBk);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

LRESULT CProgTextCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT:
        if (wp) {
            // Common-control convention: a DC in wParam is painted into, no paint cycle.
            Paint(reinterpret_cast<HDC>(wp));
        } else {
            CScopedPaint paint(m_hWnd);
            if (paint) Paint(paint);
        }
        return 0;
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers the whole client area
    case WM_SETFONT:
        SetTextFont(reinterpret_cast<HFONT>(wp));
        return 0;
    case WM_GETFONT:
        // This is the control's own normal-weight copy, not the handle that WM_SETFONT brought.
        return reinterpret_cast<LRESULT>(m_font.Get());
    case WM_SIZE: {
        const LRESULT result = DefaultProc(msg, wp, lp);
        // The same position now gives another pixel width, so the remembered one no longer counts.
        m_nBarWidth = -1;
        return result;
    }
    default:
        return DefaultProc(msg, wp, lp);
    }
}
