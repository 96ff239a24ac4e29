#include "ui/Window.h"

HWND CWindow::GetItem(int id) const
{
    return m_hWnd ? GetDlgItem(m_hWnd, id) : nullptr;
}

void CWindow::SetItemText(int id, const std::wstring& text)
{
    if (HWND item = GetItem(id))
        SetWindowTextW(item, text.c_str());
}

std::wstring CWindow::GetItemText(int id) const
{
    return TextOf(GetItem(id));
}

void CWindow::EnableItem(int id, bool on)
{
    if (HWND item = GetItem(id))
        EnableWindow(item, on ? TRUE : FALSE);
}

void CWindow::ShowItem(int id, bool on)
{
    if (HWND item = GetItem(id))
        ShowWindow(item, on ? SW_SHOW : SW_HIDE);
}

void CWindow::CheckItem(int id, bool on)
{
    if (HWND item = GetItem(id))
        SendMessageW(item, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CWindow::IsItemChecked(int id) const
{
    HWND item = GetItem(id);
    return item && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

LRESULT CWindow::SendItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND item = GetItem(id);
    return item ? SendMessageW(item, msg, wp, lp) : 0;
}

void CWindow::SetItemFont(int id, HFONT font, bool redraw)
{
    if (HWND item = GetItem(id))
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT ms)
{
    return m_hWnd ? ::SetTimer(m_hWnd, id, ms, nullptr) : 0;
}

void CWindow::KillTimer(UINT_PTR id)
{
    if (m_hWnd)
        ::KillTimer(m_hWnd, id);
}

void CWindow::Enable(bool on)
{
    if (m_hWnd)
        EnableWindow(m_hWnd, on ? TRUE : FALSE);
}

void CWindow::SetText(const std::wstring& text)
{
    if (m_hWnd)
        SetWindowTextW(m_hWnd, text.c_str());
}

std::wstring CWindow::GetText() const
{
    return TextOf(m_hWnd);
}

std::wstring CWindow::TextOf(HWND hWnd)
{
    if (!hWnd)
        return std::wstring();
    int len = GetWindowTextLengthW(hWnd);
    if (len <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    int got = GetWindowTextW(hWnd, &text[0], len + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}
