/*
 * Runs a message-only window on a thread of its own and carries work to it as window messages.
 * Start launches ThreadProc, which creates the window, stores its handle and signals the ready
 * event before it loops. WindowProc finds the object through the window's user data and hands
 * messages to OnMessage, which runs tasks or asks the owner's handler. Stop posts WM_CLOSE to end
 * the loop and has to be called from another thread, since it waits for this one.
 */
#include "tests/support/WindowThread.h"

namespace {

const wchar_t kClassName[] = L"TavroTestWindowThread";
constexpr UINT kInvokeTask = WM_APP + 1; // sent: lParam is the caller's std::function
constexpr UINT kRunTask = WM_APP + 2;    // posted: lParam is a Task on the heap

// With done set, the waiting caller owns the task and frees it once done is signalled; with done
// null, the window's thread deletes it after running it.
struct Task {
    std::function<void()> fn;
    HANDLE done; // null for a task nobody waits for
};

} // namespace

CWindowThread::~CWindowThread()
{
    Stop();
}

bool CWindowThread::Start(MessageHandler handler)
{
    // A second call starts nothing and drops its handler; it just reports whether the window
    // exists.
    if (m_hThread != nullptr) return m_hWnd != nullptr;
    m_handler = std::move(handler);
    m_hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hReady == nullptr) return false;
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &m_nThreadId);
    if (m_hThread == nullptr) return false;
    // The event is signalled on failure too, so the handle has to be tested as well as the wait.
    return WaitForSingleObject(m_hReady, 10000) == WAIT_OBJECT_0 && m_hWnd != nullptr;
}

bool CWindowThread::Stop(DWORD timeoutMs)
{
    bool ended = true;
    // WM_CLOSE is posted, not sent, so tasks already in the queue run before the window goes.
    if (m_hWnd != nullptr) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    if (m_hThread != nullptr) {
        ended = WaitForSingleObject(m_hThread, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hReady != nullptr) {
        CloseHandle(m_hReady);
        m_hReady = nullptr;
    }
    m_hWnd = nullptr;
    return ended;
}

DWORD WINAPI CWindowThread::ThreadProc(void* param)
{
    CWindowThread* self = static_cast<CWindowThread*>(param);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc); // fails harmlessly when an earlier window registered it
    HWND hWnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, self);
    self->m_hWnd = hWnd;
    // Must follow the store of m_hWnd, which Start reads as soon as this wakes it. Signalling
    // before the null check spares Start the full 10 s when there is no window.
    SetEvent(self->m_hReady);
    if (hWnd == nullptr) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK CWindowThread::WindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // CreateWindowExW passes the object along in lpCreateParams, and WM_NCCREATE is where it can
    // be picked up. Messages that arrive earlier find a null pointer below and get the default
    // handling.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CWindowThread*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self == nullptr || msg == WM_NCCREATE) return DefWindowProcW(hWnd, msg, wp, lp);
    return self->OnMessage(hWnd, msg, wp, lp);
}

LRESULT CWindowThread::OnMessage(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case kInvokeTask:
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    case kRunTask: {
        Task* task = reinterpret_cast<Task*>(lp);
        task->fn();
        // Once done is signalled, Run may delete the task at any moment, so nothing may touch it
        // after SetEvent.
        if (task->done != nullptr)
            SetEvent(task->done);
        else
            delete task;
        return 0;
    }
    default:
        // The handler is not offered the messages handled above, so it cannot stop the window from
        // closing or see the tasks.
        if (m_handler && m_handler(msg, wp, lp)) return 0;
        return DefWindowProcW(hWnd, msg, wp, lp);
    }
}

void CWindowThread::Invoke(const std::function<void()>& task)
{
    // The send returns after the task has run, so a pointer to the caller's own function object is
    // enough and no copy is made.
    SendMessageW(m_hWnd, kInvokeTask, 0, reinterpret_cast<LPARAM>(&task));
}

bool CWindowThread::Run(std::function<void()> fn, DWORD timeoutMs)
{
    // The task lives on the heap: if it hangs, this frame returns and the task stays valid.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) return false;
    Task* task = new Task{std::move(fn), done};
    if (!PostMessageW(m_hWnd, kRunTask, 0, reinterpret_cast<LPARAM>(task))) {
        delete task;
        CloseHandle(done);
        return false;
    }
    const bool finished = WaitForSingleObject(done, timeoutMs) == WAIT_OBJECT_0;
    // After a timeout the window's thread may still use both the task and the event, so neither is
    // released here.
    if (finished) {
        delete task;
        CloseHandle(done);
    }
    return finished;
}

void CWindowThread::Post(std::function<void()> fn)
{
    Task* task = new Task{std::move(fn), nullptr};
    // A failed post means no thread will receive the task, so it is deleted here.
    if (!PostMessageW(m_hWnd, kRunTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
}
