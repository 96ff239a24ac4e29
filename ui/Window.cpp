/*
 * Reads and changes a window's controls by id. The item helpers get their handle from GetItem,
 * which searches the list sorted by CacheItems and falls back on GetDlgItem; a null handle makes
 * them do nothing or return an empty answer. The IfDiffers helpers first ask the control for its
 * present state and return true when they went on to change it. The lists hold plain handles, so
 * after children are created or destroyed they must be rebuilt with CacheItems or dropped with
 * ForgetItems.
 */
#include "ui/Window.h"
#include "ui/RedrawSuspension.h"

#include <commctrl.h>

#include <algorithm>

HWND CWindow::GetItem(int id) const
{
    if (!m_hWnd) return nullptr;
    // The search gives the first entry whose id is not below the wanted one. With ids 5, 7, 7,
    // asking for 7 finds the upper of the two in z-order; asking for 6 also lands on 7, hence the
    // comparison of the id afterwards.
    auto at = std::lower_bound(m_itemsById.begin(), m_itemsById.end(), id,
                               [](const std::pair<int, HWND>& item, int wanted) { return item.first < wanted; });
    if (at != m_itemsById.end() && at->first == id) return at->second;
    return GetDlgItem(m_hWnd, id);
}

void CWindow::CacheItems()
{
    // Starting from empty lists keeps a repeated call from entering a child twice; without a
    // window both stay empty.
    ForgetItems();
    if (!m_hWnd) return;
    // The walk starts at the topmost child and goes down the z-order, through direct children and
    // not their own children.
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        m_itemsInOrder.push_back(child);
        m_itemsById.push_back({GetDlgCtrlID(child), child});
    }
    // Of children that share an id, the first in z-order is found, as GetDlgItem finds it.
    std::stable_sort(m_itemsById.begin(), m_itemsById.end(),
                     [](const std::pair<int, HWND>& a, const std::pair<int, HWND>& b) { return a.first < b.first; });
}

void CWindow::ForgetItems()
{
    m_itemsById.clear();
    m_itemsInOrder.clear();
}

void CWindow::SetItemText(int id, const std::wstring& text)
{
    if (HWND item = GetItem(id)) SetWindowTextW(item, text.c_str());
}

std::wstring CWindow::GetItemText(int id) const
{
    return TextOf(GetItem(id));
}

void CWindow::EnableItem(int id, bool on)
{
    if (HWND item = GetItem(id)) EnableWindow(item, on ? TRUE : FALSE);
}

void CWindow::ShowItem(int id, bool on)
{
    if (HWND item = GetItem(id)) ShowWindow(item, on ? SW_SHOW : SW_HIDE);
}

void CWindow::CheckItem(int id, bool on)
{
    if (HWND item = GetItem(id)) SendMessageW(item, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CWindow::IsItemChecked(int id) const
{
    HWND item = GetItem(id);
    // A missing control reads as unchecked, and so does a three-state box in its indeterminate
    // state.
    return item && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

LRESULT CWindow::SendItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND item = GetItem(id);
    // The 0 for a missing control cannot be told from a control's own answer of 0.
    return item ? SendMessageW(item, msg, wp, lp) : 0;
}

void CWindow::SetItemFont(int id, HFONT font, bool redraw)
{
    // The control does not take over the font: the caller must keep it alive while the control
    // uses it.
    if (HWND item = GetItem(id)) SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

bool CWindow::EnableIfDiffers(HWND hWnd, bool on)
{
    // IsWindowEnabled answers any nonzero value for true, so it is made a bool before the
    // comparison.
    if (!hWnd || (IsWindowEnabled(hWnd) != FALSE) == on) return false;
    EnableWindow(hWnd, on ? TRUE : FALSE);
    return true;
}

bool CWindow::EnableItemIfDiffers(int id, bool on)
{
    return EnableIfDiffers(GetItem(id), on);
}

bool CWindow::ShowItemIfDiffers(int id, bool on)
{
    // The control's own bit: IsWindowVisible also asks the parents, which may be hidden or
    // have their drawing suspended.
    HWND item = GetItem(id);
    if (!item || ((GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0) == on) return false;
    ShowWindow(item, on ? SW_SHOW : SW_HIDE);
    return true;
}

bool CWindow::CheckItemIfDiffers(int id, bool on)
{
    HWND item = GetItem(id);
    const LRESULT wanted = on ? BST_CHECKED : BST_UNCHECKED;
    // An indeterminate box matches neither wanted state and is therefore set in both cases.
    if (!item || SendMessageW(item, BM_GETCHECK, 0, 0) == wanted) return false;
    SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(wanted), 0);
    return true;
}

bool CWindow::CheckRadioItemIfDiffers(int id, bool on)
{
    HWND item = GetItem(id);
    if (!item) return false;
    // A radio button's check also gives it the tab stop and takes it away.
    const LRESULT wanted = on ? BST_CHECKED : BST_UNCHECKED;
    const LONG style = GetWindowLongW(item, GWL_STYLE);
    // Check and tab stop must both match to skip the change: a checked button that lost its tab
    // stop is set again.
    if (SendMessageW(item, BM_GETCHECK, 0, 0) == wanted && ((style & WS_TABSTOP) != 0) == on) return false;
    const WPARAM buttonStyle = static_cast<WPARAM>(style & 0xFFFF);
    const bool automatic = on && (buttonStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
    // Just the type bits are swapped, from BS_AUTORADIOBUTTON (9) to BS_RADIOBUTTON (4); the other
    // button style bits in the low word stay.
    if (automatic)
        SendMessageW(item, BM_SETSTYLE, (buttonStyle & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_RADIOBUTTON, FALSE);
    SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(wanted), 0);
    // The automatic type must come back, or a user's click would no longer switch the group.
    if (automatic) SendMessageW(item, BM_SETSTYLE, buttonStyle, FALSE);
    return true;
}

bool CWindow::SetItemTextIfDiffers(int id, const std::wstring& text)
{
    HWND item = GetItem(id);
    // Setting equal text is more than a wasted paint: a single-line edit control would also send
    // EN_CHANGE and lose its caret position.
    if (!item || TextOf(item) == text) return false;
    SetWindowTextW(item, text.c_str());
    return true;
}

bool CWindow::SetItemBitmapIfDiffers(int id, HBITMAP image)
{
    HWND item = GetItem(id);
    if (!item || reinterpret_cast<HBITMAP>(SendMessageW(item, STM_GETIMAGE, IMAGE_BITMAP, 0)) == image) return false;
    // A static control paints a new image at once, which under Wine costs the window's thread
    // more than the change itself; this way it is drawn with the next paint, and a run of
    // images (the ten lamps of a status) together.
    CRedrawSuspension drawing(item);
    SendMessageW(item, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    return true;
}

bool CWindow::SetItemIpAddressIfDiffers(int id, DWORD address)
{
    HWND item = GetItem(id);
    if (!item) return false;
    // The value alone cannot tell a blank field from a 0, so a partly blank control is written
    // even when the value matches.
    DWORD shown = 0;
    // The answer is the number of fields that are not blank.
    if (SendMessageW(item, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown)) == 4 && shown == address) return false;
    SendMessageW(item, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
    return true;
}

bool CWindow::ClearItemIpAddressIfDiffers(int id)
{
    HWND item = GetItem(id);
    DWORD shown = 0;
    // An answer of 0 means all four fields are blank already.
    if (!item || SendMessageW(item, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown)) == 0) return false;
    SendMessageW(item, IPM_CLEARADDRESS, 0, 0);
    return true;
}

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT ms)
{
    // The member hides the system function of the same name, hence the leading colons. With a null
    // callback the ticks arrive as WM_TIMER; a running timer with this id is replaced.
    return m_hWnd ? ::SetTimer(m_hWnd, id, ms, nullptr) : 0;
}

bool CWindow::KillTimer(UINT_PTR id)
{
    // A WM_TIMER already in the queue is not removed and can still arrive after this.
    return m_hWnd && ::KillTimer(m_hWnd, id) != FALSE;
}

void CWindow::Enable(bool on)
{
    if (m_hWnd) EnableWindow(m_hWnd, on ? TRUE : FALSE);
}

void CWindow::SetText(const std::wstring& text)
{
    if (m_hWnd) SetWindowTextW(m_hWnd, text.c_str());
}

std::wstring CWindow::GetText() const
{
    return TextOf(m_hWnd);
}

std::wstring CWindow::TextOf(HWND hWnd)
{
    if (!hWnd) return std::wstring();
    int len = GetWindowTextLengthW(hWnd);
    if (len <= 0) return std::wstring();
    // One more character than the length, since GetWindowTextW counts the terminator in the buffer
    // size.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    int got = GetWindowTextW(hWnd, &text[0], len + 1);
    // The length asked for beforehand may exceed the real one, so the string is cut to what was
    // copied; a failed read leaves it empty.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}
