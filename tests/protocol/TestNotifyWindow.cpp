/*
 * Stands in for the program's main window and drives the port search through messages. StartSearch
 * creates the port object and takes the first step; after that, time-outs and timers arriving in
 * OnMessage take the next ones until an identity reply ends the search. What happens is stored as
 * events under m_lock, which tests read or wait for from their own thread. The global command
 * object and its port are touched on the window's thread.
 */
#include "tests/protocol/TestNotifyWindow.h"
#include "protocol/ZEFOFunc.h"
#include "serial/RegisteredMessages.h"
#include <chrono>

CTestNotifyWindow::CTestNotifyWindow()
{
    RegisteredMessages::Get();
    m_window.Start([this](UINT msg, WPARAM wp, LPARAM lp) { return OnMessage(msg, wp, lp); });
}

CTestNotifyWindow::~CTestNotifyWindow()
{
    // The port is closed on the window's thread while the window still exists, and the global
    // handle is cleared so that nothing reports to a window that is gone. Stop comes last because
    // Invoke needs the thread.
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
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (msg == rm.serialRxTimeout) {
        Record(RxTimeout, wp, lp);
        // 0 comes from the search timer, other values name a port. A late time-out of a port that
        // is no longer current is recorded but must not close the port now being tried.
        if (comm != nullptr && (wp == 0 || int(wp) == comm->m_nPort)) {
            InterlockedExchange(&comm->m_bReplied, 1);
            comm->Close();
            ScanAndRecord(0);
        }
        return true;
    }
    if (msg == rm.serialRxData) {
        if (comm != nullptr && int(wp) == comm->m_nPort) comm->PumpReceive();
        return true;
    }
    if (msg == rm.funcRxData) {
        Record(FuncRxData, wp, lp);
        // Only the first identity reply ends the search; later ones are recorded and change
        // nothing.
        if (wp == 0x46 && !g_ZEFOFunc.m_bConnected) {
            g_ZEFOFunc.m_bConnected = 1;
            if (comm != nullptr) InterlockedExchange(&comm->m_bScanning, 0);
        }
        return true;
    }
    if (msg == WM_TIMER && wp == CZEFOComm::kSearchTimerId) {
        // A Windows timer repeats until it is killed, so without this one pause would start
        // several search steps.
        KillTimer(m_window.Handle(), wp);
        Record(SearchTimer, wp, 0);
        PostMessageW(m_window.Handle(), rm.serialRxTimeout, 0, 1);
        return true;
    }
    return false;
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
        // Must come before CreatePort, which hands this window on to the new port object.
        g_ZEFOFunc.m_hNotifyWnd = m_window.Handle();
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
    // The condition runs with m_lock held, so it must use the vector it is given; calling Events
    // or EventsOf from it would lock the same mutex twice.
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
