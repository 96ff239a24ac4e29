/*
 * Runs a message-only window on its own thread, where tests can execute functions and receive
 * serial notifications. Run and Post send heap-allocated tasks to the window as messages; Handle
 * executes them, logs the two serial messages and calls their handlers. The critical section
 * guards the log and both handlers, since callers reach them from other threads.
 */
#include "tests/serial/NotifyWindow.h"
#include "serial/RegisteredMessages.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace {

const wchar_t kClassName[] = L"TavroSerialTestWindow";
constexpr UINT kRunTask = WM_APP + 1;

// The window thread frees a posted task, while a task with an event belongs to the waiting caller
// once the event is set.
struct Task {
    std::function<void()> fn;
    HANDLE done;   // null for a posted task
};

} // namespace

void FailHung(const char* what)
{
    ADD_FAILURE() << "hung: " << what;
    // TerminateProcess skips the C runtime's exit work, so buffered output would be lost without
    // these flushes.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) Sleep(INFINITE);
}

CNotifyWindow::CNotifyWindow()
{
    InitializeCriticalSection(&m_cs);
    RegisteredMessages::Get();
    m_hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &m_nThreadId);
    if (m_hThread == nullptr || WaitForSingleObject(m_hReady, 10000) != WAIT_OBJECT_0 || m_hWnd == nullptr)
        ADD_FAILURE() << "the notification window could not be created";
}

CNotifyWindow::~CNotifyWindow()
{
    // Only the thread that created a window may destroy it, so the close is posted to that thread.
    if (m_hWnd != nullptr) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    if (m_hThread != nullptr) {
        // A thread still running would go on using this object, so the process ends here rather
        // than freeing it.
        if (WaitForSingleObject(m_hThread, 10000) != WAIT_OBJECT_0) FailHung("the notification window's thread");
        CloseHandle(m_hThread);
    }
    if (m_hReady != nullptr) CloseHandle(m_hReady);
    DeleteCriticalSection(&m_cs);
}

DWORD WINAPI CNotifyWindow::ThreadProc(void* param)
{
    CNotifyWindow* self = static_cast<CNotifyWindow*>(param);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);   // fails harmlessly when an earlier window registered it
    HWND hWnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, self);
    // The handle is stored before the event is set because the constructor reads it after the
    // wait. A failed creation also sets the event, so the constructor needn't wait out its 10
    // seconds.
    self->m_hWnd = hWnd;
    SetEvent(self->m_hReady);
    if (hWnd == nullptr) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK CNotifyWindow::WindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CNotifyWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE find no object stored yet and get default handling.
    if (self == nullptr) return DefWindowProcW(hWnd, msg, wp, lp);
    if (msg == WM_CLOSE) {
        // DestroyWindow sends WM_DESTROY before it returns; that posts the quit message, which
        // ends the thread's message loop.
        DestroyWindow(hWnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return self->Handle(hWnd, msg, wp, lp);
}

LRESULT CNotifyWindow::Handle(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kRunTask) {
        Task* task = reinterpret_cast<Task*>(lp);
        task->fn();
        // The waiting caller may delete the task as soon as the event is set, so it must not be
        // touched afterwards.
        if (task->done != nullptr) SetEvent(task->done);
        else delete task;
        return 0;
    }
    const RegisteredMessages& ids = RegisteredMessages::Get();
    if (msg == ids.serialRxData || msg == ids.serialRxTimeout) {
        Handler handler;
        EnterCriticalSection(&m_cs);
        m_notifications.push_back(Notification{msg, wp, lp, GetTickCount()});
        // Copied under the lock but called after it, so a slow handler doesn't block threads that
        // read the log.
        handler = msg == ids.serialRxData ? m_onRxData : m_onRxTimeout;
        LeaveCriticalSection(&m_cs);
        if (handler) handler(wp, lp);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wp, lp);
}

// Must be called from another thread: on the window's own thread the wait would hold up the very
// loop that has to run the task.
bool CNotifyWindow::Run(std::function<void()> fn, DWORD timeoutMs)
{
    // The task lives on the heap: if it hangs, this frame returns and the task stays valid.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Task* task = new Task{std::move(fn), done};
    if (!PostMessageW(m_hWnd, kRunTask, 0, reinterpret_cast<LPARAM>(task))) {
        delete task;
        CloseHandle(done);
        return false;
    }
    bool finished = WaitForSingleObject(done, timeoutMs) == WAIT_OBJECT_0;
    // After a time-out the window thread may still run the task and set its event, so neither is
    // freed.
    if (finished) {
        delete task;
        CloseHandle(done);
    }
    return finished;
}

void CNotifyWindow::Post(std::function<void()> fn)
{
    Task* task = new Task{std::move(fn), nullptr};
    // If posting fails, no message will reach Handle to free the task, so it is deleted here.
    if (!PostMessageW(m_hWnd, kRunTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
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
    // Matches keep their order of arrival, and the caller gets a copy that later messages don't
    // change.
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
