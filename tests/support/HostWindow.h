#pragma once
// A plain window (class "STATIC") that hosts what a test creates on it: dialogs, pages,
// controls, or a message-only window (parent HWND_MESSAGE) that a test posts to. It goes with
// the object. Under Wine without a window manager, hiding a top-level window waits for a state
// change that never comes: suites create one host for all their tests instead.
#include <windows.h>

class CHostWindow {
public:
    CHostWindow() = default;
    CHostWindow(const wchar_t* title, DWORD style, int x, int y, int width, int height, DWORD exStyle = 0,
                HWND parent = nullptr)
    {
        Create(title, style, x, y, width, height, exStyle, parent);
    }
    ~CHostWindow() { Destroy(); }
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // False when the window could not be made.
    bool Create(const wchar_t* title, DWORD style, int x, int y, int width, int height, DWORD exStyle = 0,
                HWND parent = nullptr);
    void Destroy();
    HWND Handle() const { return m_hWnd; }

    // Dispatches every message waiting for the windows of the calling thread.
    static void Pump();

private:
    HWND m_hWnd = nullptr;
};
