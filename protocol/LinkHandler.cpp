#include "protocol/LinkHandler.h"
#include "protocol/DebugTrace.h"
#include "protocol/ZEFOFunc.h"
#include "base/CriticalSectionLock.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"

void CLinkHandler::CreatePort()
{
    // Set before the port is created, so that the window to notify is already known by then.
    g_ZEFOFunc.m_hNotifyWnd = m_hWnd;
    g_ZEFOFunc.CreatePort();
}

bool CLinkHandler::StartSearch()
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return false;
    // A timer left from an earlier search would end this one's first try early.
    if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
    m_mode = Mode::Search;
    comm->ScanStep(1);
    return true;
}

bool CLinkHandler::StartTarget(const LinkTarget& target)
{
    return StartTrying(target, Mode::OneTry);
}

bool CLinkHandler::StartRetrying(const LinkTarget& target)
{
    return StartTrying(target, Mode::Retrying);
}

bool CLinkHandler::StartTrying(const LinkTarget& target, Mode mode)
{
    if (target.kind == TargetKind::Search) return StartSearch();
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return false;
    if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
    m_mode = mode;
    m_target = target;
    // The tries count as a search while they run: the Connect button cancels them.
    InterlockedExchange(&comm->m_bScanning, 1);
    TryTarget();
    return true;
}

void CLinkHandler::ContinueSearch()
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr || !comm->m_bScanning) return;
    if (m_mode == Mode::Search)
        comm->ScanStep(0);
    else if (m_mode == Mode::Retrying)
        TryTarget();
}

void CLinkHandler::EndSearch()
{
    // With the flag clear, a ContinueSearch that is called late does nothing.
    if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) InterlockedExchange(&comm->m_bScanning, 0);
    if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
}

// One try on the target, made as the search makes its tries.
void CLinkHandler::TryTarget()
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm->TryTarget(m_target)) return;
    if (m_mode != Mode::OneTry) {
        TryNotMade(nullptr);
        return;
    }
    // A one try that cannot even begin ends as any other does, with the window's next message.
    m_bTryNotBegun = true;
    if (m_hWnd != nullptr) PostMessageW(m_hWnd, RegisteredMessages::Get().serialOpened, WPARAM(comm->m_nPort), 0);
}

void CLinkHandler::TryNotMade(LinkEvent* event)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (m_mode == Mode::OneTry) {
        if (comm != nullptr) InterlockedExchange(&comm->m_bScanning, 0);
        if (event != nullptr) {
            event->kind = LinkEventKind::TargetFailed;
            event->port = comm != nullptr ? comm->m_nPort : 0;
        }
        return;
    }
    // The search and the retries look again in 500 ms.
    if (m_hWnd != nullptr) SetTimer(m_hWnd, CZEFOComm::kSearchTimerId, CZEFOComm::kSearchTimerMs, nullptr);
}

bool CLinkHandler::Handle(UINT msg, WPARAM wp, LPARAM lp, bool uploading, LinkEvent& event)
{
    event = LinkEvent();
    const RegisteredMessages& rm = RegisteredMessages::Get();
    if (msg == rm.serialRxTimeout) {
        OnRxTimeout(wp, lp, event);
        return true;
    }
    if (msg == rm.serialRxData) {
        OnRxData(wp, uploading, event);
        return true;
    }
    if (msg == rm.serialOpened) {
        OnOpened(wp, lp, event);
        return true;
    }
    if (msg == ProtocolMessages::Get().funcRxData) {
        OnFuncRxData(wp, lp, event);
        return true;
    }
    if (msg == WM_TIMER && wp == CZEFOComm::kSearchTimerId) {
        KillTimer(m_hWnd, wp);
        PostMessageW(m_hWnd, rm.serialRxTimeout, 0, 1);
        return true;
    }
    return false;
}

void CLinkHandler::OnOpened(WPARAM port, LPARAM opening, LinkEvent& event)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr || static_cast<int>(port) != comm->m_nPort) return;
    if (opening == 0) {
        // TryTarget's word for a one try that could not begin.
        if (!m_bTryNotBegun) return;
        m_bTryNotBegun = false;
        event.failure = LineFailure::NoResources;
    } else {
        const int opened = comm->CompleteOpen(opening);
        if (opened == 0) return; // an opening that was closed meanwhile
        if (opened == 1 && g_ZEFOFunc.RequestIdentity() == 1) return; // its reply or time-out tells the rest
        event.failure = comm->OpenFailure();
        event.failureCode = comm->OpenFailureCode();
        if (opened == 1) comm->Close(); // open, but the request could not be queued
    }
    if (comm->m_bScanning) TryNotMade(&event);
}

void CLinkHandler::OnRxTimeout(WPARAM port, LPARAM reply, LinkEvent& event)
{
    DebugTrace(L"RWM_SERIALPORT__RXTIMEOUT wParam = 0x%.2X, lParam = 0x%.2X\n", static_cast<unsigned>(port),
               static_cast<unsigned>(reply));
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return;
    if (static_cast<int>(port) != comm->m_nPort && port != 0) return;
    // The time-out thread waits for this thread to take its report. When the window was busy
    // meanwhile, the awaited reply may have been accepted since: then it came in time.
    if (port != 0 && InterlockedCompareExchange(&comm->m_nExpectedReply, 0, 0) != static_cast<LONG>(reply)) return;
    InterlockedExchange(&comm->m_bReplied, 1);
    comm->Close();
    event.port = comm->m_nPort;
    event.code = static_cast<uint8_t>(reply & 0xFF);
    if (g_ZEFOFunc.m_bConnected) {
        event.kind = LinkEventKind::Lost;
    } else if (comm->m_bScanning && m_mode == Mode::OneTry) {
        // The one try opened its line, but no identity came in time.
        InterlockedExchange(&comm->m_bScanning, 0);
        event.kind = LinkEventKind::TargetFailed;
        event.silent = true;
    } else if (comm->m_bScanning) {
        event.kind = LinkEventKind::SearchTryEnded;
        event.silent = port != 0;
    }
}

void CLinkHandler::OnRxData(WPARAM port, bool uploading, LinkEvent& event)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr || static_cast<int>(port) != comm->m_nPort) return;
    if (!uploading) {
        // A window that was busy finds the whole reply at once, not its first byte.
        comm->TakeArrivedBytes();
        comm->PumpReceive();
        return;
    }
    // The boot loader answers each block with one byte; anything else is noise.
    CCriticalSectionLock hold(comm->m_rxBuffer.Lock());
    if (comm->m_rxBuffer.GetCount() == 1 && comm->m_rxBuffer.Take(&event.byte, 1) == 1) {
        event.kind = LinkEventKind::UploadByte;
        event.port = comm->m_nPort;
    } else {
        comm->m_rxBuffer.Clear();
    }
}

void CLinkHandler::OnFuncRxData(WPARAM reply, LPARAM settingsComplete, LinkEvent& event)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    event.code = static_cast<uint8_t>(reply & 0xFF);
    event.port = comm != nullptr ? comm->m_nPort : 0;
    switch (event.code) {
    case ReplyCode::kIdentity:
        if (g_ZEFOFunc.m_bConnected) {
            event.kind = LinkEventKind::Reply;
            break;
        }
        InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1);
        if (comm != nullptr) InterlockedExchange(&comm->m_bScanning, 0);
        if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
        g_ZEFOFunc.ReadSettings();
        event.kind = LinkEventKind::Connected;
        break;
    case ReplyCode::kBlock:
        event.kind = settingsComplete == 1 ? LinkEventKind::SettingsComplete : LinkEventKind::SettingsBlock;
        break;
    case ReplyCode::kStatus:
        event.kind = LinkEventKind::Status;
        break;
    default:
        event.kind = LinkEventKind::Reply;
        break;
    }
}
