#include "tests/protocol/TestNotifyWindow.h"
#include "protocol/ZEFOFunc.h"
#include "serial/RegisteredMessages.h"
#include <chrono>

namespace {
constexpr UINT kInvokeMessage = WM_APP + 1;
const wchar_t kClassName[] = L"TavroProtocolTestNotifyWindow";
} // namespace

CTestNotifyWindow::CTestNotifyWindow()
{
    RegisteredMessages::Get();
    m_hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hReady == nullptr) return;
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (m_hThread == nullptr) return;
    WaitForSingleObject(m_hReady, 10000);
}

CTestNotifyWindow::~CTestNotifyWindow()
{
    if (m_hWnd != nullptr) {
        Invoke([] {
            if (g_ZEFOFunc.m_pComm != nullptr) g_ZEFOFunc.Close();
            g_ZEFOFunc.m_hNotifyWnd = nullptr;
        });
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
    if (m_hThread != nullptr) {
        WaitForSingleObject(m_hThread, 10000);
        CloseHandle(m_hThread);
    }
    if (m_hReady != nullptr) CloseHandle(m_hReady);
}

DWORD WINAPI CTestNotifyWindow::ThreadProc(void* param)
{
    auto* self = static_cast<CTestNotifyWindow*>(param);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);   // already registered by an earlier window: fine
    HWND hWnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, self);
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

LRESULT CALLBACK CTestNotifyWindow::WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CTestNotifyWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self != nullptr && msg != WM_NCCREATE) {
        if (msg == WM_CLOSE) {
            DestroyWindow(hWnd);
            return 0;
        }
        if (msg == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return self->OnMessage(msg, wp, lp);
    }
    return DefWindowProcW(hWnd, msg, wp, lp);
}

LRESULT CTestNotifyWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    const RegisteredMessages& rm = RegisteredMessages::Get();
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (msg == kInvokeMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    }
    if (msg == rm.serialRxTimeout) {
        Record(RxTimeout, wp, lp);
        if (comm != nullptr && (wp == 0 || int(wp) == comm->m_nPort)) {
            InterlockedExchange(&comm->m_bReplied, 1);
            comm->Close();
            ScanAndRecord(0);
        }
        return 0;
    }
    if (msg == rm.serialRxData) {
        if (comm != nullptr && int(wp) == comm->m_nPort) comm->PumpReceive();
        return 0;
    }
    if (msg == rm.funcRxData) {
        Record(FuncRxData, wp, lp);
        if (wp == 0x46 && !g_ZEFOFunc.m_bConnected) {
            g_ZEFOFunc.m_bConnected = 1;
            if (comm != nullptr) InterlockedExchange(&comm->m_bScanning, 0);
        }
        return 0;
    }
    if (msg == WM_TIMER && wp == CZEFOComm::kSearchTimerId) {
        KillTimer(m_hWnd, wp);
        Record(SearchTimer, wp, 0);
        PostMessageW(m_hWnd, rm.serialRxTimeout, 0, 1);
        return 0;
    }
    return DefWindowProcW(m_hWnd, msg, wp, lp);
}

int CTestNotifyWindow::ScanAndRecord(int start)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return 0;
    // A try sets the port number; with none coming back (no port present) it stays 0.
    const int previous = comm->m_nPort;
    comm->m_nPort = 0;
    const int result = comm->ScanStep(start);
    if (comm->m_nPort != 0)
        Record(Tried, WPARAM(comm->m_nPort), comm->m_bOpen ? 1 : 0);
    else
        comm->m_nPort = previous;
    return result;
}

void CTestNotifyWindow::Invoke(const std::function<void()>& f)
{
    SendMessageW(m_hWnd, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&f));
}

void CTestNotifyWindow::StartSearch()
{
    Invoke([this] {
        g_ZEFOFunc.m_hNotifyWnd = m_hWnd;
        g_ZEFOFunc.CreatePort();
        ScanAndRecord(1);
    });
}

int CTestNotifyWindow::ScanStep(int start)
{
    int result = 0;
    Invoke([&] { result = ScanAndRecord(start); });
    return result;
}

void CTestNotifyWindow::Record(Kind kind, WPARAM wp, LPARAM lp)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(Event{GetTickCount(), kind, wp, lp});
    }
    m_changed.notify_all();
}

std::vector<CTestNotifyWindow::Event> CTestNotifyWindow::Events()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
}

std::vector<CTestNotifyWindow::Event> CTestNotifyWindow::EventsOf(Kind kind)
{
    std::vector<Event> out;
    for (const auto& e : Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

bool CTestNotifyWindow::WaitFor(const std::function<bool(const std::vector<Event>&)>& condition, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return condition(m_events); });
}

bool CTestNotifyWindow::WaitForCount(Kind kind, size_t count, DWORD timeoutMs)
{
    return WaitFor(
        [&](const std::vector<Event>& events) {
            size_t n = 0;
            for (const auto& e : events)
                if (e.kind == kind) ++n;
            return n >= count;
        },
        timeoutMs);
}
