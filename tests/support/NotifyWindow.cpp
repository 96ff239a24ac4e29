/*
 * Records the registered messages that arrive on the window's thread and lets tests wait for them
 * from another thread. OnMessage records first, then runs the message's own handler, then the
 * general one. The records and the handler table share m_lock, and readers get copies.
 */
#include "tests/support/NotifyWindow.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>

namespace {

// RegisterWindowMessage hands out ids from this range only.
bool IsRegisteredMessage(UINT msg)
{
    return msg >= 0xC000 && msg <= 0xFFFF;
}

} // namespace

void FailHung(const char* what)
{
    ADD_FAILURE() << "hung: " << what;
    // TerminateProcess runs no C runtime cleanup, so the failure text still buffered would be lost
    // without these flushes.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) Sleep(INFINITE);
}

CNotifyWindow::CNotifyWindow(MessageHandler onMessage) : m_onMessage(std::move(onMessage))
{
    // Started in the body, when the lock, the records and the handler table already exist for the
    // new thread to use.
    if (!m_window.Start([this](UINT msg, WPARAM wp, LPARAM lp) { return OnMessage(msg, wp, lp); }))
        ADD_FAILURE() << "the notification window could not be created";
}

CNotifyWindow::~CNotifyWindow()
{
    if (!m_window.Stop()) FailHung("the notification window's thread");
}

bool CNotifyWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    bool handled = false;
    if (IsRegisteredMessage(msg)) {
        Record(msg, wp, lp);
        // The handler is copied under the lock and called without it, so that it may itself call
        // Record or Notifications, which take the same non-recursive mutex.
        Handler handler;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_handlers.find(msg);
            if (it != m_handlers.end()) handler = it->second;
        }
        if (handler) handler(wp, lp);
        handled = true;
    }
    if (m_onMessage) return m_onMessage(msg, wp, lp);
    return handled;
}

CNotifyWindow::CHandlerScope CNotifyWindow::SetHandler(UINT msg, Handler handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_handlers[msg] = std::move(handler);
    return CHandlerScope(this, msg);
}

CNotifyWindow::CHandlerScope::~CHandlerScope()
{
    // A moved-from scope has no window and must leave the handler to the scope that took it over.
    if (m_window == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(m_window->m_lock);
        m_window->m_handlers.erase(m_msg);
    }
    // Handlers run on the window's thread: a task sent there runs once a handler's run that
    // took the handler before its removal has returned.
    if (GetCurrentThreadId() != m_window->ThreadId()) m_window->Invoke([] {});
}

void CNotifyWindow::Record(UINT msg, WPARAM wp, LPARAM lp)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_notifications.push_back(Notification{msg, wp, lp, GetTickCount()});
    }
    m_changed.notify_all();
}

std::vector<CNotifyWindow::Notification> CNotifyWindow::Notifications() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_notifications;
}

std::vector<CNotifyWindow::Notification> CNotifyWindow::Notifications(UINT msg) const
{
    std::vector<Notification> result;
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Notification& n : m_notifications)
        if (n.msg == msg) result.push_back(n);
    return result;
}

void CNotifyWindow::ClearNotifications()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_notifications.clear();
}

bool CNotifyWindow::WaitFor(const std::function<bool(const std::vector<Notification>&)>& condition, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The condition is tested before the first wait, so notes already recorded can satisfy it at
    // once. It runs with m_lock held: it must look at the vector it is given and not call
    // Notifications or Count, which would lock again.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return condition(m_notifications); });
}
