#pragma once
// CProgTextCtrl: a progress bar that paints itself entirely and writes one centred text across
// the bar. The text is drawn twice through two clip regions, so the part over the done part and
// the part over the rest each have their own colour and join exactly at the bar's edge.
//
// It keeps its own position and range: the underlying "msctls_progress32" never receives either
// and only serves as the subclassed window. The text is either the fixed text m_strText or, when
// that is empty, the window text used as a pattern in which "%d" shows the percentage.
// User-interface thread only.
#include "ui/Font.h"
#include "ui/SubclassedControl.h"
#include <string>

class CProgTextCtrl : public CSubclassedControl {
public:
    CProgTextCtrl();
    ~CProgTextCtrl() override;

    // The previous position, or -1 when the control has no window. Drops the fixed text and
    // repaints at once when the done part's pixel width changes or the percentage is 0.
    int SetPos(int pos);
    // Stores the bounds; no repaint.
    void SetRange(short lower, short upper);
    // The same face and size as font, at normal weight; repaints at once. WM_SETFONT does the
    // same, and WM_GETFONT answers m_font.
    void SetTextFont(HFONT font);
    // The display scale the frame and the margin around the bar are drawn for (1 and 2 pixels
    // at 100 %); repaints.
    void SetDpi(UINT dpi);
    // Invalidates, erases and repaints at once (after the owner changed m_strText).
    void RedrawNow();

    // The text the next paint writes across the bar.
    std::wstring DisplayText() const;

    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    CFont m_font;         // no font held: the drawing context's default font
    int m_nBarWidth = -1; // done part's width at the last position change; -1 forces a repaint
    int m_nPos = 0;
    int m_nLower = 0;
    int m_nUpper = 100;
    std::wstring m_strText;  // fixed text, shown instead of the percentage text while not empty
    COLORREF m_clrBar;       // fill of the done part
    COLORREF m_clrBk;        // fill of the rest
    COLORREF m_clrTextOnBk;  // text over the rest
    COLORREF m_clrTextOnBar; // text over the done part
    UINT m_nDpi;             // display scale of the frame and the margin

private:
    double Fraction() const; // (pos - lower) / (upper - lower); the range is not empty
    void Paint(HDC dc);
};
