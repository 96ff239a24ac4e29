#pragma once
// CTestNotifyWindow: a hidden window on a thread of its own with a message loop, standing
// in for the main form as the window the serial port and the frame layer report to. It hands
// every message to the program's own link handler (protocol/LinkHandler.h), goes on with the
// search after each try as the form does, and records the messages, every port the search
// tried and every lost link, with its tick. SetBusy makes it hold its thread after a reply,
// as a window does that refreshes a page.
//
// All calls on g_ZEFOFunc and its port object are made on the window's thread: tests run
// them there through Invoke.
#include "protocol/LinkHandler.h"
#include "tests/support/WindowThread.h"
#include <windows.h>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class CTestNotifyWindow {
public:
    enum Kind { RxTimeout, SearchTimer, FuncRxData, Tried, Lost };
    struct Event {
        DWORD tick;
        Kind kind;
        WPARAM wParam;   // RxTimeout, FuncRxData: as received; Tried, Lost: the port number
        LPARAM lParam;   // RxTimeout, FuncRxData: as received; Tried: 1 when the port opened;
                         // Lost: the reply code that did not come
    };

    CTestNotifyWindow();
    ~CTestNotifyWindow();   // closes any connection of g_ZEFOFunc, then ends the thread
    CTestNotifyWindow(const CTestNotifyWindow&) = delete;
    CTestNotifyWindow& operator=(const CTestNotifyWindow&) = delete;

    HWND Handle() const { return m_window.Handle(); }
    bool IsReady() const { return m_window.Handle() != nullptr; }

    // Runs f on the window's thread and returns when it is done.
    void Invoke(const std::function<void()>& f) { m_window.Invoke(f); }

    // On the window's thread: m_hNotifyWnd = this window, CreatePort, ScanStep(1).
    void StartSearch();
    // On the window's thread: ScanStep(start) on the current port object, recorded as a try.
    int ScanStep(int start);
    // From now on, after handling a reply with this code the window's thread sleeps ms.
    void SetBusy(uint8_t replyCode, DWORD ms);

    std::vector<Event> Events();
    std::vector<Event> EventsOf(Kind kind);
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& condition, DWORD timeoutMs);
    bool WaitForCount(Kind kind, size_t count, DWORD timeoutMs);

private:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp);   // window's thread
    void Record(Kind kind, WPARAM wp, LPARAM lp);
    int ScanAndRecord(int start);   // window's thread

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    CLinkHandler m_link;                  // window's thread
    volatile LONG m_nBusyCode = -1;
    volatile LONG m_nBusyMs = 0;
    CWindowThread m_window;
};
