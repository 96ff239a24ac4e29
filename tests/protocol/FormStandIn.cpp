#include "tests/protocol/TestNotifyWindow.h"
#include "protocol/ZEFOFunc.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"
#include <chrono>

CTestNotifyWindow::CTestNotifyWindow()
{
    RegisteredMessages::Get();
    m_window.Start([this](UINT msg, WPARAM wp, LPARAM lp) { return OnMessage(msg, wp, lp); });
    HWND hWnd = m_window.Handle();
    if (hWnd != nullptr) Invoke([this, hWnd] { m_link.Attach(hWnd); });
}

CTestNotifyWindow::~CTestNotifyWindow()
{
    if (m_window.Handle() != nullptr) {
        Invoke([] {
            if (g_ZEFOFunc.m_pComm != nullptr) g_ZEFOFunc.Close();
            g_ZEFOFunc.m_hNotifyWnd = nullptr;
        });
    }
    m_window.Stop();
}

bool CTestNotifyWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    const RegisteredMessages& rm = RegisteredMessages::Get();
    if (msg == rm.serialRxTimeout) Record(RxTimeout, wp, lp);
    else if (msg == ProtocolMessages::Get().funcRxData) Record(FuncRxData, wp, lp);
    else if (msg == WM_TIMER && wp == CZEFOComm::kSearchTimerId) Record(SearchTimer, wp, 0);
    LinkEvent event;
    if (!m_link.Handle(msg, wp, lp, false, event)) return false;
    if (event.kind == LinkEventKind::SearchTryEnded) ScanAndRecord(0);
    if (event.kind == LinkEventKind::Lost) Record(Lost, WPARAM(event.port), event.code);
    if (msg == ProtocolMessages::Get().funcRxData && LONG(wp) == InterlockedCompareExchange(&m_nBusyCode, 0, 0))
        Sleep(DWORD(InterlockedCompareExchange(&m_nBusyMs, 0, 0)));
    return true;
}

void CTestNotifyWindow::SetBusy(uint8_t replyCode, DWORD ms)
{
    InterlockedExchange(&m_nBusyMs, LONG(ms));
    InterlockedExchange(&m_nBusyCode, replyCode);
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

void CTestNotifyWindow::StartSearch()
{
    Invoke([this] {
        m_link.CreatePort();
        KillTimer(m_window.Handle(), CZEFOComm::kSearchTimerId);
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
