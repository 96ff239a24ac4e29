/*
 * The thread handle doubles as the held flag: it stays valid only after a successful
 * SuspendThread, so the destructor resumes exactly once.
 */
#include "tests/support/HeldThread.h"

CHeldThread::CHeldThread(HWND window)
{
    const DWORD id = GetWindowThreadProcessId(window, nullptr);
    if (id == 0) return;
    m_hThread.Reset(OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
    if (m_hThread.IsValid() && SuspendThread(m_hThread) == DWORD(-1)) m_hThread.Reset();
}

CHeldThread::~CHeldThread()
{
    if (m_hThread.IsValid()) ResumeThread(m_hThread);
}
