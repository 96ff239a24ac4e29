#pragma once
// CNotifyWindow: a hidden window with a message loop on a thread of its own, standing in
// for the main form as the notification window of a CSerialPort. It records every serial
// notification it handles and runs the test's handlers for them on its own thread, so a
// handler can do what the main form does there (match a reply, close the port).
#include "tests/support/WindowThread.h"
#include <windows.h>
#include <cstdint>
#include <functional>
#include <vector>

class CNotifyWindow {
public:
    struct Notification {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        DWORD tick;
    };
    typedef std::function<void(WPARAM, LPARAM)> Handler;

    CNotifyWindow();
    ~CNotifyWindow();
    CNotifyWindow(const CNotifyWindow&) = delete;
    CNotifyWindow& operator=(const CNotifyWindow&) = delete;

    HWND Handle() const { return m_window.Handle(); }
    DWORD ThreadId() const { return m_window.ThreadId(); }

    // Runs task on the window's thread; false when it did not finish within timeoutMs.
    bool Run(std::function<void()> task, DWORD timeoutMs = 10000) { return m_window.Run(std::move(task), timeoutMs); }
    // Queues task for the window's thread and returns at once.
    void Post(std::function<void()> task) { m_window.Post(std::move(task)); }

    // Handlers for RWM_SERIALPORT__RXDATA and RWM_SERIALPORT__RXTIMEOUT, run on the
    // window's thread after the notification is recorded. Set them while no port is open.
    void SetRxDataHandler(Handler handler);
    void SetRxTimeoutHandler(Handler handler);

    std::vector<Notification> Notifications(UINT msg) const;
    size_t Count(UINT msg) const { return Notifications(msg).size(); }
    void ClearNotifications();

private:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp);   // window's thread

    mutable CRITICAL_SECTION m_cs;
    std::vector<Notification> m_notifications;
    Handler m_onRxData;
    Handler m_onRxTimeout;
    CWindowThread m_window;
};

// Fails the running test and ends the process when something hung: a hung Close cannot be
// cleaned up, and the test run must end with a failure instead of waiting forever.
[[noreturn]] void FailHung(const char* what);
