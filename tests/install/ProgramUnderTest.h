#pragma once
// The installed program, started the way a user starts it, and looked at from outside its
// process: its main window, a control's text, a tab's label. Used by the install test.
#include "base/ScopedHandle.h"

#include <windows.h>

#include <string>
#include <vector>

class CProgramUnderTest {
public:
    CProgramUnderTest() = default;
    CProgramUnderTest(const CProgramUnderTest&) = delete;
    CProgramUnderTest& operator=(const CProgramUnderTest&) = delete;
    // Ends the process if it is still running (a failed check must not leave it behind).
    ~CProgramUnderTest();

    // Opens a file through the shell (a shortcut or the program file itself), with the
    // program's folder as working folder. Returns false with Error() set when it fails.
    // Windows with the title that are open already are never taken for the program's.
    bool Start(const std::wstring& path, const std::wstring& workFolder, const std::wstring& title);

    // Whether the shell handed back the started process (else it was found by its window).
    bool StartedWithHandle() const { return m_bHandleFromShell; }

    // Waits up to timeoutMs for a visible top-level window of the process with this title.
    HWND WaitForMainWindow(DWORD timeoutMs);

    // The text of the descendant of the main window with this control id and window class
    // (empty when there is none); the label of tab `index` of the first tab control below it.
    std::wstring ItemText(int id, const wchar_t* windowClass) const;
    bool TabLabel(int index, std::wstring& label) const;

    // Asks the main window to close and waits for the process to end. Returns false when it
    // did not end in time (it is then terminated); exitCode is the process's exit code.
    bool Close(DWORD timeoutMs, DWORD& exitCode);

    const std::wstring& Error() const { return m_strError; }

private:
    HWND FindDescendant(int id, const wchar_t* windowClass) const;
    bool AttachByWindow();

    std::wstring m_strTitle;
    std::vector<HWND> m_earlierWindows;
    bool m_bHandleFromShell = false;
    CScopedHandle m_hProcess;
    DWORD m_dwProcessId = 0;
    HWND m_hMainWnd = nullptr;
    std::wstring m_strError;
};
