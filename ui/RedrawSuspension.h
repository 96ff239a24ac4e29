#pragma once
// Suspends the drawing of a window and its children for a scope (WM_SETREDRAW), so that a run
// of changes to its controls paints nothing while it runs and the window is drawn once at the
// end: Resume (or the destructor) allows drawing again and invalidates the window with all its
// children. A window that is not shown is left alone (allowing drawing again would show it).
#include <windows.h>

class CRedrawSuspension {
public:
    explicit CRedrawSuspension(HWND hWnd);
    ~CRedrawSuspension();
    CRedrawSuspension(const CRedrawSuspension&) = delete;
    CRedrawSuspension& operator=(const CRedrawSuspension&) = delete;

    void Resume();

private:
    HWND m_hWnd = nullptr; // while suspended
};
