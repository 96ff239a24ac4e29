#pragma once
// CRunningProgramMark: a named mutex that TavroUtility.exe and tavro-cli.exe hold for as long
// as they run. It lives in the global namespace, so it is seen from every session; the setup
// program and the uninstaller look for it before they replace or remove the program's files
// (a window title finds only the window program, and only in their own session).
//
// The mutex is never waited for or owned: its existence is the mark. It stays as long as
// any process holds a handle to it.
#include "base/ScopedHandle.h"

#include <windows.h>

class CRunningProgramMark {
public:
    // The name the installer looks for as well (packaging/TavroUtility.nsi).
    static const wchar_t* const kName;

    // Creates the mutex, or opens it when another instance made it. A failure is ignored: the
    // mark only warns the installer, the program runs without it.
    CRunningProgramMark();
    CRunningProgramMark(const CRunningProgramMark&) = delete;
    CRunningProgramMark& operator=(const CRunningProgramMark&) = delete;

    bool IsHeld() const { return m_mutex.IsValid(); }

    // Whether a process of any session holds the mark. Another user's mutex cannot be opened
    // with that user's default rights, but the refusal itself shows that it exists.
    static bool IsAnyHeld();

private:
    CScopedHandle m_mutex;
};
