#include "tests/serial/NotifyWindow.h"
#include "serial/RegisteredMessages.h"
#include <gtest/gtest.h>
#include <cstdio>

void FailHung(const char* what)
{
    ADD_FAILURE() << "hung: " << what;
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) Sleep(INFINITE);
}

CNotifyWindow::CNotifyWindow()
{
    InitializeCriticalSection(&m_cs);
    RegisteredMessages::Get();
    if (!m_window.Start([this](UINT msg, WPARAM wp, LPARAM lp) { return OnMessage(msg, wp, lp); }))
        ADD_FAILURE() << "the notification window could not be created";
}

CNotifyWindow::~CNotifyWindow()
{
    if (!m_window.Stop()) FailHung("the notification window's thread");
    DeleteCriticalSection(&m_cs);
}

bool CNotifyWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    const RegisteredMessages& ids = RegisteredMessages::Get();
    if (msg != ids.serialRxData && msg != ids.serialRxTimeout) return false;
    Handler handler;
    EnterCriticalSection(&m_cs);
    m_notifications.push_back(Notification{msg, wp, lp, GetTickCount()});
    handler = msg == ids.serialRxData ? m_onRxData : m_onRxTimeout;
    LeaveCriticalSection(&m_cs);
    if (handler) handler(wp, lp);
    return true;
}

void CNotifyWindow::SetRxDataHandler(Handler handler)
{
    EnterCriticalSection(&m_cs);
    m_onRxData = std::move(handler);
    LeaveCriticalSection(&m_cs);
}

void CNotifyWindow::SetRxTimeoutHandler(Handler handler)
{
    EnterCriticalSection(&m_cs);
    m_onRxTimeout = std::move(handler);
    LeaveCriticalSection(&m_cs);
}

std::vector<CNotifyWindow::Notification> CNotifyWindow::Notifications(UINT msg) const
{
    std::vector<Notification> result;
    EnterCriticalSection(&m_cs);
    for (const Notification& n : m_notifications)
        if (n.msg == msg) result.push_back(n);
    LeaveCriticalSection(&m_cs);
    return result;
}

void CNotifyWindow::ClearNotifications()
{
    EnterCriticalSection(&m_cs);
    m_notifications.clear();
    LeaveCriticalSection(&m_cs);
}
