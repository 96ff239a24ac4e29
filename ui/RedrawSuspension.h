#pragma once
// Suspends the drawing of a window and its children for a scope (WM_SETREDRAW), so that a run
// of changes to its controls paints nothing while it runs and the window is drawn once at the
// end: Resume (or the destructor) allows drawing again and invalidates the window with all its
// children. A window that is not shown is left alone (allowing drawing again would show it).
#include <windows.h>

class CRedrawSuspension {
public:
    CRedrawSuspension() = default;
    explicit CRedrawSuspension(HWND hWnd) { Suspend(hWnd); }
    ~CRedrawSuspension();
    CRedrawSuspension(const CRedrawSuspension&) = delete;
    CRedrawSuspension& operator=(const CRedrawSuspension&) = delete;

    // Suspends a window's drawing until Resume; nothing while one is suspended already.
    void Suspend(HWND hWnd);
    void Resume();
    bool IsSuspended() const { return m_hWnd != nullptr; }

private:
    HWND m_hWnd = nullptr; // while suspended
};
