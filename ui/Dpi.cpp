/*
 * Answers questions about display scale and sets the process and dialog behaviour for it, using
 * newer user32 functions where the running Windows has them. Each such function is looked up by
 * name on first use, and the pointer, null included, is kept in a static. When it is null, the
 * code falls back to an older call or does nothing.
 */
#include "ui/Dpi.h"

#include "base/ScopedGetDC.h"

namespace {
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SetDialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);

// DIALOG_DPI_CHANGE_BEHAVIORS: DDC_DISABLE_ALL.
constexpr int kDialogDisableAll = 1;
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));

// A function of user32 by name, or null where this Windows has none. user32 is loaded in every
// process that makes windows, so it is never looked for along the library search path.
template <typename Fn> Fn User32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}
} // namespace

UINT CDpi::ForSystem()
{
    CScopedGetDC screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    // Without a screen context dpi is 0, and the default scale stands in.
    return dpi > 0 ? UINT(dpi) : kDefault;
}

UINT CDpi::ForWindow(HWND hWnd)
{
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && hWnd)
        if (UINT dpi = getDpiForWindow(hWnd)) return dpi;
    return ForSystem();
}

BOOL CDpi::AdjustWindowRectEx(RECT& rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi)
{
    static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    if (adjustForDpi) return adjustForDpi(&rect, style, menu, exStyle, dpi);
    // The older call has no scale parameter, so dpi has no effect on this path.
    return ::AdjustWindowRectEx(&rect, style, menu, exStyle);
}

void CDpi::KeepDialogLayout(HWND dialog)
{
    static const auto setBehavior = User32Function<SetDialogDpiChangeBehaviorFn>("SetDialogDpiChangeBehavior");
    if (setBehavior && dialog) setBehavior(dialog, kDialogDisableAll, kDialogDisableAll);
}

bool CDpi::MakeProcessPerMonitorAware()
{
    static const auto setContext = User32Function<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext");
    if (setContext && setContext(kPerMonitorAwareV2)) return true;
    // This fallback makes the process aware of the system scale alone, so a true result does not
    // prove awareness per monitor.
    return SetProcessDPIAware() != FALSE;
}
