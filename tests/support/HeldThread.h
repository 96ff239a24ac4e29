#pragma once
// CHeldThread: holds the thread of a window of the program under test (SuspendThread) until
// released, as a long piece of work on it would: a busy window made on purpose. While it is
// held the thread takes no message, sent or posted, and fires no timer; what others post or
// send to it meanwhile waits in its queue and is taken in the usual order once it runs again
// (sent messages first, then posted ones, timers last).
#include <windows.h>

#include "base/ScopedHandle.h"

class CHeldThread {
public:
    // Holds the thread that owns window.
    explicit CHeldThread(HWND window);
    ~CHeldThread(); // lets it run again
    CHeldThread(const CHeldThread&) = delete;
    CHeldThread& operator=(const CHeldThread&) = delete;
    bool IsHeld() const { return m_hThread.IsValid(); }

private:
    CScopedHandle m_hThread; // valid while the thread is held
};
