#include "protocol/LinkHandler.h"
#include "protocol/DebugTrace.h"
#include "protocol/ZEFOFunc.h"
#include "base/CriticalSectionLock.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"

void CLinkHandler::CreatePort()
{
    g_ZEFOFunc.m_hNotifyWnd = m_hWnd;
    g_ZEFOFunc.CreatePort();
}

bool CLinkHandler::StartSearch(int fixedPort)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr) return false;
    // A timer left from an earlier search would end this one's first try early.
    if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
    m_nFixedPort = fixedPort;
    if (m_nFixedPort == 0) {
        comm->ScanStep(1);
        return true;
    }
    InterlockedExchange(&comm->m_bScanning, 1);
    TryFixedPort();
    return true;
}

void CLinkHandler::ContinueSearch()
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (comm == nullptr || !comm->m_bScanning) return;
    if (m_nFixedPort != 0)
        TryFixedPort();
    else
        comm->ScanStep(0);
}

void CLinkHandler::EndSearch()
{
    if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) InterlockedExchange(&comm->m_bScanning, 0);
    if (m_hWnd != nullptr) KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
}

// One try on the fixed port, made as the search makes its tries.
void CLinkHandler::TryFixedPort()
{
    if (g_ZEFOFunc.m_pComm->TryPort(m_nFixedPort)) return;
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
