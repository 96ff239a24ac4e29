#pragma once
// Non-owning wrapper of a window handle with item helpers by control id.
// A show, hide, check or enable for a control that does not exist is skipped.
#include <windows.h>
#include <string>

class CWindow
{
public:
    HWND m_hWnd = nullptr;

    CWindow() = default;
    explicit CWindow(HWND hWnd) : m_hWnd(hWnd) {}
    virtual ~CWindow() = default;

    operator HWND() const { return m_hWnd; }
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Detach() { HWND h = m_hWnd; m_hWnd = nullptr; return h; }

    HWND GetItem(int id) const;
    void SetItemText(int id, const std::wstring& text);
    std::wstring GetItemText(int id) const;
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
    void CheckItem(int id, bool on);
    bool IsItemChecked(int id) const;
    LRESULT SendItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp);
    void SetItemFont(int id, HFONT font, bool redraw = true);

    UINT_PTR SetTimer(UINT_PTR id, UINT ms);
    void KillTimer(UINT_PTR id);

    void Enable(bool on);
    void SetText(const std::wstring& text);
    std::wstring GetText() const;

    // The text of any window (an empty string for a null or vanished window).
    static std::wstring TextOf(HWND hWnd);
};
