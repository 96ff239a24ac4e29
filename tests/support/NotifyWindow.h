#pragma once
// CNotifyWindow: a hidden window with a message loop on a thread of its own, standing in for
// the main form as the window a CSerialPort or the frame layer reports to. It records every
// registered message it gets (the reports of the serial port, the frame layer and the upload),
// with its tick, and runs the test's handler for a message after recording it, on its own
// thread, so that a handler can do what the main form does there (match a reply, close the
// port, hand the message to the link handler). Tests add notes of their own with Record.
#include "tests/support/WindowThread.h"
#include <windows.h>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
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
    // Sees every message on the window's thread, after any recording; true when it handled it.
    typedef std::function<bool(UINT msg, WPARAM wp, LPARAM lp)> MessageHandler;

    // The window and its thread are there when the constructor returns (else a test failure).
    explicit CNotifyWindow(MessageHandler onMessage = MessageHandler());
    ~CNotifyWindow(); // ends the thread; a thread that does not end fails the run (FailHung)
    CNotifyWindow(const CNotifyWindow&) = delete;
    CNotifyWindow& operator=(const CNotifyWindow&) = delete;

    HWND Handle() const { return m_window.Handle(); }
    DWORD ThreadId() const { return m_window.ThreadId(); }
    bool IsReady() const { return m_window.Handle() != nullptr; }

    // Runs task on the window's thread ahead of its posted messages and returns when it is done.
    void Invoke(const std::function<void()>& task) { m_window.Invoke(task); }
    // Runs task on the window's thread behind what is queued; false when it did not finish
    // within timeoutMs.
    bool Run(std::function<void()> task, DWORD timeoutMs = 10000) { return m_window.Run(std::move(task), timeoutMs); }
    // Queues task for the window's thread and returns at once.
    void Post(std::function<void()> task) { m_window.Post(std::move(task)); }

    // Holds a handler in place: when it ends, the handler is removed and a run of it under way
    // has returned. A handler may use the test body's locals, which end with the body while
    // the port may still report (a late notification, the fixture's close): so the scope is
    // made after those locals and ends before them.
    class CHandlerScope {
    public:
        CHandlerScope(CNotifyWindow* window, UINT msg) : m_window(window), m_msg(msg) {}
        ~CHandlerScope();
        CHandlerScope(CHandlerScope&& other) noexcept : m_window(other.m_window), m_msg(other.m_msg)
        {
            other.m_window = nullptr;
        }
        CHandlerScope(const CHandlerScope&) = delete;
        CHandlerScope& operator=(const CHandlerScope&) = delete;
        CHandlerScope& operator=(CHandlerScope&&) = delete;

    private:
        CNotifyWindow* m_window;
        UINT m_msg;
    };

    // The handler of one registered message, run on the window's thread after the message is
    // recorded, for as long as the returned scope lasts. Set it while nothing reports to the
    // window.
    [[nodiscard]] CHandlerScope SetHandler(UINT msg, Handler handler);
    // A note of the test's own, recorded as a message (use ids below the registered range).
    void Record(UINT msg, WPARAM wp, LPARAM lp);

    std::vector<Notification> Notifications() const;
    std::vector<Notification> Notifications(UINT msg) const;
    size_t Count(UINT msg) const { return Notifications(msg).size(); }
    void ClearNotifications();
    // Waits until condition holds for what was recorded; false when timeoutMs passed first.
    bool WaitFor(const std::function<bool(const std::vector<Notification>&)>& condition, DWORD timeoutMs);

private:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp); // window's thread

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Notification> m_notifications;
    std::map<UINT, Handler> m_handlers;
    const MessageHandler m_onMessage;
    CWindowThread m_window;
};

// Fails the running test and ends the process when something hung: a hung Close cannot be
// cleaned up, and the test run must end with a failure instead of waiting forever.
[[noreturn]] void FailHung(const char* what);
