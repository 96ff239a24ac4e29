/*
 * Keeps a list of page windows parallel to the tabs of a system tab control, so that the selected
 * index also picks the page to show. A click reaches OnSelChange through the parent, and
 * SetActiveTab calls it itself, because selecting by message sends no notification; both end in
 * ShowActivePage. LayoutPages takes the page rectangle from the control and runs again after a tab
 * is added or the control is moved. Own label colours must be asked for before Create, which picks
 * the owner-draw style; the parent's WM_DRAWITEM then leads to DrawItem.
 */
#include "ui/TabCtrl.h"

#include <commctrl.h>

CTabCtrl::~CTabCtrl()
{
    Destroy();
}

BOOL CTabCtrl::Create(HWND parent, int id, const RECT& rect, DWORD extraStyle)
{
    // A second Create is refused while a handle is held; Destroy clears it, after which the
    // control can be made again.
    if (m_hWnd) return FALSE;
    if (m_bDrawLabels) extraStyle |= TCS_OWNERDRAWFIXED;
    HWND hWnd = CreateWindowExW(0, WC_TABCONTROLW, L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | extraStyle,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!hWnd) return FALSE;
    m_hWnd = hWnd;
    // The tab labels in the parent's (dialog) font.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0)))
        SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return TRUE;
}

void CTabCtrl::Destroy()
{
    // A parent destroys its children along with itself, so the handle may already be dead here.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_pages.clear();
}

int CTabCtrl::AddTab(HWND page, const std::wstring& text)
{
    if (!m_hWnd) return -1;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The same structure serves reading and writing, so its text pointer is not const; inserting a
    // tab just reads it.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    // The page count is the insert position: with two pages the new tab asks for index 2. The
    // control answers the index it really used, and the page goes in at that index to keep both
    // lists in step. A null page still takes its slot.
    int index =
        static_cast<int>(SendMessageW(m_hWnd, TCM_INSERTITEMW, m_pages.size(), reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return -1;
    m_pages.insert(m_pages.begin() + index, page);
    LayoutPages();
    // The page has its final place by now, so it does not appear first at its old size.
    if (page) ShowWindow(page, index == GetActiveTab() ? SW_SHOW : SW_HIDE);
    return index;
}

BOOL CTabCtrl::SetTabLabel(int index, const std::wstring& text)
{
    if (!m_hWnd) return FALSE;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return SendMessageW(m_hWnd, TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item)) != 0;
}

std::wstring CTabCtrl::GetTabLabel(int index) const
{
    if (!m_hWnd) return std::wstring();
    // The size includes the terminator, so a label longer than 255 characters comes back cut.
    wchar_t text[256] = L"";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    if (!SendMessageW(m_hWnd, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item))) return std::wstring();
    // The control may point pszText at its own text instead of filling the buffer, so the result
    // is read through the pointer.
    return item.pszText ? std::wstring(item.pszText) : std::wstring();
}

int CTabCtrl::GetTabCount() const
{
    return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

int CTabCtrl::GetActiveTab() const
{
    // -1 stands both for a missing window and for no selected tab.
    return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0)) : -1;
}

void CTabCtrl::SetActiveTab(int index)
{
    if (!m_hWnd || index < 0 || index >= GetTabCount()) return;
    // With the selection unchanged the labels keep their colours, so just the pages are put right.
    if (index == GetActiveTab()) {
        ShowActivePage();
        return;
    }
    SendMessageW(m_hWnd, TCM_SETCURSEL, index, 0); // sends no TCN_SELCHANGE
    OnSelChange();
}

void CTabCtrl::OnSelChange()
{
    // Owner-drawn labels change colour with the selection; disabled ones with the state.
    InvalidateLabels();
    ShowActivePage();
}

void CTabCtrl::InvalidateLabels()
{
    if (!m_bDrawLabels || !m_hWnd) return;
    RECT row{};
    GetClientRect(m_hWnd, &row);
    RECT display = row;
    // FALSE turns the window rectangle into the display area, whose top is the lower end of the
    // tab row. With a display top of 24, rows 0 to 23 are invalidated.
    SendMessageW(m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    row.bottom = display.top;
    InvalidateRect(m_hWnd, &row, FALSE);
}

void CTabCtrl::ShowActivePage()
{
    const int active = GetActiveTab();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (!m_pages[i]) continue;
        const bool show = static_cast<int>(i) == active;
        // The page's own style bit is compared, since IsWindowVisible would answer false for a
        // shown page under a hidden parent. With no tab selected, active is -1 and every page is
        // hidden.
        if (((GetWindowLongW(m_pages[i], GWL_STYLE) & WS_VISIBLE) != 0) != show)
            ShowWindow(m_pages[i], show ? SW_SHOW : SW_HIDE);
    }
}

void CTabCtrl::MoveTo(const RECT& rect, bool repaint)
{
    if (!m_hWnd) return;
    MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint ? TRUE : FALSE);
    LayoutPages();
}

void CTabCtrl::SetActiveLabelColour(COLORREF colour)
{
    m_bDrawLabels = true;
    m_clrActiveLabel = colour;
}

bool CTabCtrl::DrawItem(const DRAWITEMSTRUCT* dis)
{
    // False tells the parent that the item belongs to another control.
    if (!dis || !m_hWnd || dis->hwndItem != m_hWnd || dis->CtlType != ODT_TAB) return false;
    int index = static_cast<int>(dis->itemID);
    std::wstring label = GetTabLabel(index);
    // Disabled is tested first, so a selected tab is grey too while the control is disabled.
    COLORREF colour = !IsWindowEnabled(m_hWnd)          ? GetSysColor(COLOR_GRAYTEXT)
                      : (dis->itemState & ODS_SELECTED) ? m_clrActiveLabel
                                                        : GetSysColor(COLOR_BTNTEXT);
    RECT r = dis->rcItem;
    FillRect(dis->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    int oldMode = SetBkMode(dis->hDC, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dis->hDC, colour);
    DrawTextW(dis->hDC, label.c_str(), static_cast<int>(label.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dis->hDC, oldColour);
    SetBkMode(dis->hDC, oldMode);
    return true;
}

void CTabCtrl::LayoutPages()
{
    if (!m_hWnd) return;
    RECT area{};
    GetClientRect(m_hWnd, &area);
    // The pages are children of this control, so the area in its client coordinates can be used
    // for them without mapping.
    SendMessageW(m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (HWND page : m_pages) {
        if (page)
            SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_NOACTIVATE);
    }
}
