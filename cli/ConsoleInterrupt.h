#pragma once
// CConsoleInterrupt: while it lives, Ctrl+C and Ctrl+Break do not end the program at once;
// each posts a message to a window instead, so that the command in hand can stop where it is
// safe (an upload after the block in flight) and say what state it leaves. Other console
// events (the window closed, logoff, shutdown) keep the system's handling.
//
// The system calls the handler on a thread of its own; it only posts, which any thread may.
// One instance at a time.
#include <windows.h>

class CConsoleInterrupt {
public:
    CConsoleInterrupt(HWND target, UINT message);
    ~CConsoleInterrupt();
    CConsoleInterrupt(const CConsoleInterrupt&) = delete;
    CConsoleInterrupt& operator=(const CConsoleInterrupt&) = delete;

    // The handler the system calls, on a thread of its own: TRUE for the two events it takes.
    static BOOL WINAPI Handler(DWORD event);

private:
    bool m_bInstalled = false;
};
