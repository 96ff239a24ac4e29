/*
 * Starts a program, times how long its window takes to show a button's text on the screen, and
 * ends it again. Spawn records the start time and the process handles in a LaunchedProgram,
 * WaitPainted measures from that time, and CloseLaunched releases the handles. Readiness is judged
 * from screen pixels, so WaitScreenCleared has to wipe the button's place between two starts,
 * using the rectangle that WaitPainted returned.
 */
#include "bench/LaunchedProgram.h"

#include "bench/BenchTools.h"
#include "base/ScopedGetDC.h"
#include "tests/support/DcPixels.h"

bool Spawn(const std::wstring& exe, const std::wstring& args, LaunchedProgram& out)
{
    const size_t slash = exe.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
    // The path is quoted because it may contain spaces. The string must be writable, as
    // CreateProcessW may change its command line in place.
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    // Overwrites the old handles without closing them, so an earlier launch in the same structure
    // must go through CloseLaunched first.
    out = LaunchedProgram();
    out.spawnMs = NowMs();
    return CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &out.pi) != FALSE;
}

namespace {

struct FindTop {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindTopProc(HWND w, LPARAM param)
{
    FindTop* f = reinterpret_cast<FindTop*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // Owned windows, such as a dialog of the main window, are passed over; returning TRUE
    // continues the enumeration and FALSE ends it at the first match.
    if (pid != f->pid || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != nullptr) return TRUE;
    f->found = w;
    return FALSE;
}

// The visible top-level window of the process, null while it has none.
HWND TopWindowOf(DWORD pid)
{
    FindTop f{pid, nullptr};
    EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

struct FindChild {
    int id;
    HWND found;
};

BOOL CALLBACK FindChildProc(HWND w, LPARAM param)
{
    FindChild* f = reinterpret_cast<FindChild*>(param);
    if (GetDlgCtrlID(w) != f->id) return TRUE;
    f->found = w;
    return FALSE;
}

HWND ChildById(HWND top, int id)
{
    FindChild f{id, nullptr};
    EnumChildWindows(top, FindChildProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Whether the screen shows a text in the button's rectangle r: dark pixels in the middle of
// its face (the band between its frame and focus rectangle), read from the screen in one copy.
bool TextOnScreen(const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 16 || h < 12) return false;
    // Leaves out a sixth of the width at both sides and a third of the height above and below: a
    // button of 120 by 30 pixels is read as 80 by 10, starting 20 right and 10 down.
    const int x0 = r.left + w / 6, y0 = r.top + h / 3, cw = w - 2 * (w / 6), ch = h - 2 * (h / 3);
    const CScopedGetDC screen(nullptr);
    int dark = 0;
    for (COLORREF c : CopyDcPixels(screen, x0, y0, cw, ch))
        if (GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60) ++dark;
    // Asks for several dark pixels, so that one or two stray ones do not pass for text.
    return dark >= 4;
}

bool TextOnScreen(HWND button)
{
    RECT r{};
    return GetWindowRect(button, &r) && TextOnScreen(r);
}

} // namespace

void CloseLaunched(LaunchedProgram& l)
{
    // Makes a second call, or a call after a failed spawn, do nothing.
    if (!l.pi.hProcess) return;
    // Posted rather than sent, so that a program that hangs cannot block the caller; after ten
    // seconds it is terminated.
    if (HWND top = TopWindowOf(l.pi.dwProcessId)) PostMessageW(top, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(l.pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(l.pi.hProcess, 1);
        WaitForSingleObject(l.pi.hProcess, 5000);
    }
    CloseHandle(l.pi.hThread);
    CloseHandle(l.pi.hProcess);
    l.pi = PROCESS_INFORMATION{};
}

double WaitPainted(const LaunchedProgram& l, int buttonId, DWORD timeoutMs, RECT& where)
{
    HWND button = nullptr;
    const double shown = WaitTime(
        [&] {
            // Once found, the button is kept, and later polls skip both searches.
            if (!button) {
                HWND top = TopWindowOf(l.pi.dwProcessId);
                button = top ? ChildById(top, buttonId) : nullptr;
            }
            return button && IsWindowVisible(button) && TextOnScreen(button);
        },
        timeoutMs);
    // Also filled after a time-out if the button was found; otherwise the caller's rectangle stays
    // as it was.
    if (button) GetWindowRect(button, &where);
    return shown < 0 ? -1 : shown - l.spawnMs;
}

bool WaitScreenCleared(const RECT& where)
{
    {
        // The inner block releases the screen's device context before the polling begins.
        const CScopedGetDC screen(nullptr);
        FillRect(screen, &where, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    return WaitTime([&] { return !TextOnScreen(where); }, 5000, 20) >= 0;
}

std::wstring BesideThisProgram(const wchar_t* file)
{
    // For C:\b\x.exe the folder is cut after its last backslash, and the file "a.exe" gives
    // C:\b\a.exe.
    wchar_t path[MAX_PATH] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, n);
    const size_t slash = self.find_last_of(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + file;
}
