/*
 * Runs the link handler on a window with a thread of its own and turns what that window records
 * into events the tests can wait for. Each message comes to OnMessage, which hands it to m_link
 * and acts on the outcome: the search goes on, a try or a lost link is noted, or the thread is
 * held. The notes stand in the same record as the received messages, so EventsIn gives both in one
 * order. StartSearch and ScanStep reach the port object through Invoke, on the window's thread.
 */
#include "tests/protocol/FormStandIn.h"
#include "protocol/ZEFOFunc.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"

namespace {

// The notes of the stand-in itself, recorded beside the reports under ids of the
// application's range.
constexpr UINT kSearchTimerNote = WM_APP + 1;
constexpr UINT kTriedNote = WM_APP + 2;
constexpr UINT kLostNote = WM_APP + 3;

} // namespace

// The callback uses m_link and the busy fields, so m_window is the last member: it is constructed
// after them and destroyed before them.
CFormStandIn::CFormStandIn() : m_window([this](UINT msg, WPARAM wp, LPARAM lp) { return OnMessage(msg, wp, lp); })
{
    RegisteredMessages::Get();
    ProtocolMessages::Get();
    HWND hWnd = m_window.Handle();
    if (hWnd != nullptr) Invoke([this, hWnd] { m_link.Attach(hWnd); });
}

CFormStandIn::~CFormStandIn()
{
    if (m_window.Handle() != nullptr) {
        Invoke([] {
            if (g_ZEFOFunc.m_pComm != nullptr) g_ZEFOFunc.Close();
            g_ZEFOFunc.m_hNotifyWnd = nullptr;
        });
    }
}

bool CFormStandIn::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    // Noted before the handler runs, so the timer stands ahead of the try it leads to.
    if (msg == WM_TIMER && wp == CZEFOComm::kSearchTimerId) m_window.Record(kSearchTimerNote, wp, 0);
    LinkEvent event;
    if (!m_link.Handle(msg, wp, lp, false, event)) return false;
    // A try's line opens off the window's thread: the try is noted once its opening is done.
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    // Must come before the search goes on below: ScanAndRecord changes m_nPort, and the finished
    // try would no longer match its own port.
    if (msg == RegisteredMessages::Get().serialOpened && comm != nullptr && int(wp) == comm->m_nPort)
        m_window.Record(kTriedNote, wp, comm->m_bOpen ? 1 : 0);
    if (event.kind == LinkEventKind::SearchTryEnded) ScanAndRecord(0);
    if (event.kind == LinkEventKind::Lost) m_window.Record(kLostNote, WPARAM(event.port), event.code);
    // Exchanging 0 for 0 is an atomic read. The initial -1 equals no one-byte reply code, so
    // nothing sleeps until SetBusy is called.
    if (msg == ProtocolMessages::Get().funcRxData && LONG(wp) == InterlockedCompareExchange(&m_nBusyCode, 0, 0))
        Sleep(DWORD(InterlockedCompareExchange(&m_nBusyMs, 0, 0)));
    return true;
}

void CFormStandIn::SetBusy(uint8_t replyCode, DWORD ms)
{
    // The time goes in before the code, so a thread that sees the new code also finds its time.
    InterlockedExchange(&m_nBusyMs, LONG(ms));
    InterlockedExchange(&m_nBusyCode, replyCode);
}

int CFormStandIn::ScanAndRecord(int start)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return 0;
    // A try sets the port number; with none coming back (no port present) it stays 0. The
    // try is noted when its opening is done (OnMessage).
    const int previous = comm->m_nPort;
    comm->m_nPort = 0;
    const int result = comm->ScanStep(start);
    // With port 20 current and no port found, m_nPort goes 20, 0 and back to 20, so the object
    // keeps its number.
    if (comm->m_nPort == 0) comm->m_nPort = previous;
    return result;
}

void CFormStandIn::StartSearch()
{
    Invoke([this] {
        m_link.CreatePort();
        // A timer left from an earlier search would otherwise step the new one too.
        KillTimer(m_window.Handle(), CZEFOComm::kSearchTimerId);
        ScanAndRecord(1);
    });
}

int CFormStandIn::ScanStep(int start)
{
    int result = 0;
    Invoke([&] { result = ScanAndRecord(start); });
    return result;
}

std::vector<CFormStandIn::Event> CFormStandIn::EventsIn(const std::vector<CNotifyWindow::Notification>& notifications)
{
    const UINT rxTimeout = RegisteredMessages::Get().serialRxTimeout;
    const UINT funcRxData = ProtocolMessages::Get().funcRxData;
    std::vector<Event> events;
    for (const CNotifyWindow::Notification& n : notifications) {
        Kind kind;
        // The ids are fetched at run time, so they cannot be case labels of a switch.
        if (n.msg == rxTimeout)
            kind = RxTimeout;
        else if (n.msg == funcRxData)
            kind = FuncRxData;
        else if (n.msg == kSearchTimerNote)
            kind = SearchTimer;
        else if (n.msg == kTriedNote)
            kind = Tried;
        else if (n.msg == kLostNote)
            kind = Lost;
        else
            continue;
        events.push_back(Event{n.tick, kind, n.wParam, n.lParam});
    }
    return events;
}

std::vector<CFormStandIn::Event> CFormStandIn::Events()
{
    return EventsIn(m_window.Notifications());
}

std::vector<CFormStandIn::Event> CFormStandIn::EventsOf(Kind kind)
{
    std::vector<Event> out;
    for (const auto& e : Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

bool CFormStandIn::WaitFor(const std::function<bool(const std::vector<Event>&)>& condition, DWORD timeoutMs)
{
    return m_window.WaitFor([&](const std::vector<CNotifyWindow::Notification>& n) { return condition(EventsIn(n)); },
                            timeoutMs);
}

bool CFormStandIn::WaitForCount(Kind kind, size_t count, DWORD timeoutMs)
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
