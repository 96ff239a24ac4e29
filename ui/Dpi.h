#pragma once
// The display scale of a window, and the scale-aware forms of a few Win32 calls. The program is
// per-monitor aware (its manifest): each monitor may have its own scale, and a window learns of
// a move to another one by WM_DPICHANGED. The calls that know of per-monitor scales exist only
// on Windows 10 1607 and later; they are looked up in user32, which every window program has
// loaded, and without them every window has the system's scale. User-interface thread only.
#include <windows.h>

class CDpi {
public:
    // The scale at which Windows draws a window the same size as at 100 %.
    static constexpr UINT kDefault = USER_DEFAULT_SCREEN_DPI;

    // The system's scale: the logical pixels per inch of the screen.
    static UINT ForSystem();
    // The scale of the monitor the window is on (the system's where the call is absent).
    static UINT ForWindow(HWND hWnd);
    // value in pixels at 100 % (or at the scale from), in pixels at the scale to.
    static int Scale(int value, UINT to, UINT from = kDefault) { return MulDiv(value, int(to), int(from)); }
    // The window rectangle that has client as its client area at the scale dpi.
    static BOOL AdjustWindowRectEx(RECT& rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
    // The dialog lays itself out again on a move to another scale no more: its owner does
    // that (Windows 10 1703 and later would otherwise rescale it as well).
    static void KeepDialogLayout(HWND dialog);
    // For a program that has no manifest saying so (the tests): the process becomes
    // per-monitor aware. False where that cannot be done.
    static bool MakeProcessPerMonitorAware();
};
