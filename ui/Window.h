#pragma once
// Non-owning wrapper of a window handle with item helpers by control id.
// A show, hide, check or enable for a control that does not exist is skipped.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

class CWindow {
public:
    HWND m_hWnd = nullptr;

    CWindow() = default;
    explicit CWindow(HWND hWnd) : m_hWnd(hWnd) {}
    virtual ~CWindow() = default;

    operator HWND() const { return m_hWnd; }
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Detach()
    {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    HWND GetItem(int id) const;
    // Remembers the window's children by id, so that GetItem finds them without asking the
    // system: under Wine each GetDlgItem lists every child through the server. For windows
    // whose children stay as they are (a dialog's); an id not remembered is looked up as before.
    void CacheItems();
    void ForgetItems();
    // The children remembered, in z-order.
    const std::vector<HWND>& CachedItems() const { return m_itemsInOrder; }
    void SetItemText(int id, const std::wstring& text);
    std::wstring GetItemText(int id) const;
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
    void CheckItem(int id, bool on);
    bool IsItemChecked(int id) const;
    LRESULT SendItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp);
    void SetItemFont(int id, HFONT font, bool redraw = true);

    // The same, changing a control only where its state differs (true when it was changed):
    // the control's own state is compared, its style bits for enabled and shown, so that
    // applying what a control already shows costs neither a change nor a paint.
    bool EnableItemIfDiffers(int id, bool on);
    bool ShowItemIfDiffers(int id, bool on);
    bool CheckItemIfDiffers(int id, bool on);
    // A radio button of a group whose every button the caller sets. An automatic radio button
    // is checked as a plain one: checking an automatic one makes it look for the others of its
    // group among all the window's controls (under Wine a server request for each, twice).
    bool CheckRadioItemIfDiffers(int id, bool on);
    bool SetItemTextIfDiffers(int id, const std::wstring& text);
    // A static control's bitmap.
    bool SetItemBitmapIfDiffers(int id, HBITMAP image);
    // An IP address control: four octets, the first in the high byte; or all fields blank.
    bool SetItemIpAddressIfDiffers(int id, DWORD address);
    bool ClearItemIpAddressIfDiffers(int id);
    static bool EnableIfDiffers(HWND hWnd, bool on);

    UINT_PTR SetTimer(UINT_PTR id, UINT ms);
    // True when the timer was running.
    bool KillTimer(UINT_PTR id);

    void Enable(bool on);
    bool EnableIfDiffers(bool on) { return EnableIfDiffers(m_hWnd, on); }
    void SetText(const std::wstring& text);
    std::wstring GetText() const;

    // The text of any window (an empty string for a null or vanished window).
    static std::wstring TextOf(HWND hWnd);

private:
    std::vector<std::pair<int, HWND>> m_itemsById; // by id, then z-order
    std::vector<HWND> m_itemsInOrder;
};
