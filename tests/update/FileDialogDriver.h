#pragma once
// Drives the system's open-file dialog of the program under test from outside: finds it, types
// a path into its file-name box and presses Open (or Cancel). Used by the end-to-end tests and
// the upload benchmark.
#include <windows.h>
#include <dlgs.h>

#include <string>

#include "tests/support/AppUnderTest.h"

namespace FileDialogDriver {

// The file-name box: the edit inside the file-name combo box of the explorer-style dialog, or
// the plain edit of an older template.
inline HWND FileNameBox(HWND dlg)
{
    if (HWND combo = GetDlgItem(dlg, cmb13)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dlg, edt1);
}

// Clicks the button and waits for the dialog it opens; null when none came.
inline HWND Open(CAppUnderTest& app, int buttonId, DWORD timeoutMs = 10000)
{
    if (!app.Click(buttonId)) return nullptr;
    HWND dlg = app.FindMessageBox(timeoutMs);
    if (!dlg) return nullptr;
    // The file-name box appears once the dialog has listed its folder.
    CAppUnderTest::WaitFor([&] { return FileNameBox(dlg) != nullptr; }, 5000);
    return dlg;
}

inline bool Press(HWND dlg, int buttonId)
{
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, buttonId)));
    return CAppUnderTest::WaitFor([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, 5000);
}

// Types the path into the dialog and presses Open; true when the dialog went away.
inline bool Choose(HWND dlg, const std::wstring& path)
{
    HWND box = FileNameBox(dlg);
    if (!box) return false;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 3000, &result);
    return Press(dlg, IDOK);
}

// Class, id and text of every child, for failure messages.
inline std::string Describe(HWND dlg)
{
    std::string s;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64] = L"";
        GetClassNameW(c, cls, 64);
        std::wstring line =
            std::wstring(cls) + L" id " + std::to_wstring(GetDlgCtrlID(c)) + L" '" + CAppUnderTest::TextOf(c) + L"'\n";
        for (wchar_t ch : line) s += ch < 0x80 ? char(ch) : '?';
    }
    return s;
}

} // namespace FileDialogDriver
