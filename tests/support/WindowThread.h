#pragma once
// CWindowThread: a hidden message-only window with a message loop on a thread of its own,
// for tests that need a window to stand in for the main form. The owner's handler sees every
// message the window gets on that thread; tasks can be run there, waited for or not.
//
// The owner calls Start once its own members are ready for the handler, and Stop before they
// go away (the destructor stops too, for owners that have nothing to tear down first).
#include <windows.h>
#include <functional>

class CWindowThread {
public:
    // Runs on the window's thread. True when it handled the message (the window answers 0);
    // false leaves it to DefWindowProcW.
    typedef std::function<bool(UINT msg, WPARAM wp, LPARAM lp)> MessageHandler;

    CWindowThread() = default;
    ~CWindowThread();
    CWindowThread(const CWindowThread&) = delete;
    CWindowThread& operator=(const CWindowThread&) = delete;

    // Starts the thread and waits up to 10 s for its window; false when there is none.
    bool Start(MessageHandler handler);
    // Closes the window and waits for the thread to end; false when it did not end within
    // timeoutMs (its handle is closed all the same). Without a thread, true at once.
    bool Stop(DWORD timeoutMs = 10000);

    HWND Handle() const { return m_hWnd; }
    DWORD ThreadId() const { return m_nThreadId; }

    // Sends task to the window's thread, which runs it ahead of its posted messages, and
    // returns when it is done.
    void Invoke(const std::function<void()>& task);
    // Posts task behind the messages already queued and waits for it; false when it did not
    // finish within timeoutMs (the task then stays alive for the thread to finish).
    bool Run(std::function<void()> task, DWORD timeoutMs = 10000);
    // Posts task behind the messages already queued and returns at once.
    void Post(std::function<void()> task);

private:
    static DWORD WINAPI ThreadProc(void* self);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);

    MessageHandler m_handler;
    HWND m_hWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadId = 0;
    HANDLE m_hReady = nullptr;
};
