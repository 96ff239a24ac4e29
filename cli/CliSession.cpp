#include "cli/CliSession.h"
#include "cli/ExitCode.h"
#include "cli/TextConvert.h"
#include "protocol/DebugTrace.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"
#include "serial/PortDiscovery.h"
#include "serial/RegisteredMessages.h"
#include <algorithm>

namespace {

const wchar_t kClassName[] = L"TavroCliSessionWindow";
// Time for the settings read and the status after the identity came, on top of the search.
constexpr DWORD kConnectMarginMs = 5000;
// Most a search try takes: the identity request's 1000 ms, or 500 ms after a failed open.
constexpr DWORD kTryMs = 1100;

std::string PortList(const std::vector<int>& ports)
{
    std::vector<int> unique = ports;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::string text;
    for (int p : unique) text += (text.empty() ? "COM" : ", COM") + std::to_string(p);
    return text;
}

} // namespace

CCliSession::CCliSession() = default;

CCliSession::~CCliSession()
{
    if (g_ZEFOFunc.m_pComm) Disconnect();
    if (g_ZEFOFunc.m_hNotifyWnd == m_hWnd) g_ZEFOFunc.m_hNotifyWnd = nullptr;
    if (m_hWnd) DestroyWindow(m_hWnd);
}

bool CCliSession::Create(std::string& error)
{
    RegisteredMessages::Get();
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "the program's window class could not be registered: " + LastErrorUtf8();
        return false;
    }
    m_hWnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!m_hWnd) {
        error = "the program's message window could not be created: " + LastErrorUtf8();
        return false;
    }
    return true;
}

LRESULT CALLBACK CCliSession::WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CCliSession*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self && msg != WM_NCCREATE && msg != WM_NCDESTROY) return self->WindowProc(msg, wp, lp);
    return DefWindowProcW(hWnd, msg, wp, lp);
}

LRESULT CCliSession::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    const RegisteredMessages& rm = RegisteredMessages::Get();
    if (msg == rm.serialRxTimeout) {
        OnSerialRxTimeout(wp, lp);
        return 0;
    }
    if (msg == rm.serialRxData) {
        OnSerialRxData(wp, lp);
        return 0;
    }
    if (msg == rm.funcRxData) {
        OnFuncRxData(wp, lp);
        return 0;
    }
    if (msg == rm.atmegaRxData) {
        if (m_pUpload) m_pUpload->OnBootReply(static_cast<uint8_t>(lp & 0xFF));
        return 0;
    }
    if (msg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wp));
        return 0;
    }
    return DefWindowProcW(m_hWnd, msg, wp, lp);
}

void CCliSession::OnSerialRxTimeout(WPARAM port, LPARAM reply)
{
    DebugTrace(L"RWM_SERIALPORT__RXTIMEOUT wParam = 0x%.2X, lParam = 0x%.2X\n", static_cast<unsigned>(port),
               static_cast<unsigned>(reply));
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (!comm) return;
    if (static_cast<int>(port) != comm->m_nPort && port != 0) return;
    InterlockedExchange(&comm->m_bReplied, 1);
    comm->Close();

    if (g_ZEFOFunc.m_bConnected) {
        // Found before: a request went unanswered, the port is closed now.
        m_bLinkLost = true;
        m_nLostReply = static_cast<uint8_t>(reply);
    } else if (comm->m_bScanning) {
        // One try is over: the identity went unanswered (port number) or the port could
        // not be opened or none was present (0, from timer 1042).
        if (port != 0) m_silentPorts.push_back(comm->m_nPort);
        else if (m_nFixedPort || m_nPortsPresent > 0) m_closedPorts.push_back(comm->m_nPort);
        const bool more = m_bUntilDeadline ? GetTickCount64() < m_searchEnd : --m_nTriesLeft > 0;
        if (!more) {
            InterlockedExchange(&comm->m_bScanning, 0);
            m_bSearchEnded = true;
        }
    }
    if (m_nFixedPort && comm->m_bScanning) TryFixedPort();
    else comm->ScanStep(0);
}

void CCliSession::OnSerialRxData(WPARAM port, LPARAM)
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (!comm || static_cast<int>(port) != comm->m_nPort) return;
    if (!Uploading()) {
        comm->PumpReceive();
        return;
    }
    // The boot loader answers each block with one byte; anything else is noise.
    if (comm->m_rxBuffer.GetCount() == 1) {
        uint8_t byte = 0;
        if (comm->m_rxBuffer.Take(&byte, 1) == 1)
            PostMessageW(m_hWnd, RegisteredMessages::Get().atmegaRxData, 0, byte);
    } else {
        comm->m_rxBuffer.Clear();
    }
}

void CCliSession::OnFuncRxData(WPARAM reply, LPARAM settingsComplete)
{
    const uint8_t code = static_cast<uint8_t>(reply & 0xFF);
    switch (code) {
    case ReplyCode::kIdentity:
        if (!g_ZEFOFunc.m_bConnected) {
            InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1);
            if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) {
                InterlockedExchange(&comm->m_bScanning, 0);
                m_nConnectedPort = comm->m_nPort;
            }
            g_ZEFOFunc.ReadSettings();
        }
        break;
    case ReplyCode::kBlock:
        if (settingsComplete == 1) m_bSettingsComplete = true;
        break;
    case ReplyCode::kStatus:
        if (m_bSettingsComplete) m_bReady = true;
        break;
    default:
        break;
    }
    ++m_nReplies[code];
    if (m_onReply) m_onReply(code);
}

void CCliSession::OnTimer(UINT_PTR id)
{
    if (id == CZEFOComm::kSearchTimerId) {
        KillTimer(m_hWnd, id);
        PostMessageW(m_hWnd, RegisteredMessages::Get().serialRxTimeout, 0, 1);
    } else if (id == IDT_FIRMWARE_UPLOAD) {
        if (m_pUpload) m_pUpload->OnTimer();
    }
}

void CCliSession::TryFixedPort()
{
    // One try on the given port, made as the search makes it.
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    if (!comm) return;
    comm->m_nPort = m_nFixedPort;
    comm->m_dwBaudRate = 9600;
    comm->m_nByteSize = 8;
    comm->m_nParity = 0;
    comm->m_nStopBits = 0;
    if (comm->Open(m_hWnd) == 1 && g_ZEFOFunc.RequestIdentity() == 1) return;
    SetTimer(m_hWnd, CZEFOComm::kSearchTimerId, CZEFOComm::kSearchTimerMs, nullptr);
}

bool CCliSession::RunUntil(const std::function<bool()>& done, DWORD timeoutMs, bool stopWhenLost)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (stopWhenLost && m_bLinkLost) return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Sent messages of the port's threads wake the wait as well (QS_SENDMESSAGE).
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(end - now, 100));
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

bool CCliSession::WaitForReplies(uint8_t code, unsigned target, DWORD timeoutMs)
{
    return RunUntil(
        [&] {
            CZEFOComm* comm = g_ZEFOFunc.m_pComm;
            return m_nReplies[code] >= target && comm && comm->m_txQueue.GetCount() == 0;
        },
        timeoutMs);
}

int CCliSession::Connect(int port, int timeoutSeconds, std::string& error)
{
    g_ZEFOFunc.m_hNotifyWnd = m_hWnd;
    g_ZEFOFunc.CreatePort();
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    m_nFixedPort = port;
    m_bUntilDeadline = timeoutSeconds > 0;
    m_searchEnd = GetTickCount64() + (m_bUntilDeadline ? static_cast<ULONGLONG>(timeoutSeconds) * 1000 : 0);
    DWORD limit;
    if (port) {
        m_nTriesLeft = 1;
        InterlockedExchange(&comm->m_bScanning, 1);
        TryFixedPort();
        limit = kTryMs;
    } else {
        std::vector<uint8_t> list;
        m_nPortsPresent = BuildPortList(list);
        m_nTriesLeft = std::max(1, m_nPortsPresent);
        comm->ScanStep(1);
        limit = kTryMs * static_cast<DWORD>(m_nTriesLeft);
    }
    if (m_bUntilDeadline) limit = static_cast<DWORD>(timeoutSeconds) * 1000 + kTryMs;
    limit += kConnectMarginMs;

    const bool ready = RunUntil([&] { return m_bReady || m_bSearchEnded; }, limit) && m_bReady;
    if (ready) return kExitOk;
    const bool found = g_ZEFOFunc.m_bConnected != 0;
    KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
    g_ZEFOFunc.Close();
    if (found) {
        error = "the controller on COM" + std::to_string(m_nConnectedPort) +
                " answered its identity request but not the reading of its settings; "
                "check the cable and the controller, then try again";
        return kExitLinkLost;
    }
    error = NotFoundText();
    return kExitNoController;
}

std::string CCliSession::NotFoundText() const
{
    const std::string advice = "check that the controller is switched on and its cable is plugged in";
    if (m_nFixedPort) {
        const std::string name = "COM" + std::to_string(m_nFixedPort);
        if (!m_silentPorts.empty())
            return "no controller answered on " + name + ": " + advice + ", or leave out --port to search every port";
        return name + " could not be opened: it is not present or another program (the Tavro utility?) uses it; "
               "close that program or run `tavro-cli ports` to see the ports present";
    }
    if (m_nPortsPresent == 0 && m_silentPorts.empty() && m_closedPorts.empty())
        return "no COM port is present: plug in the controller's serial adapter (and give --timeout 30 to wait for it)";
    std::string text = "no controller answered";
    if (!m_silentPorts.empty()) text += " on " + PortList(m_silentPorts);
    if (!m_closedPorts.empty())
        text += std::string(m_silentPorts.empty() ? "; " : "; ") + PortList(m_closedPorts) +
                " could not be opened (in use by another program?)";
    return text + ": " + advice + ", or give --timeout to keep searching";
}

void CCliSession::Disconnect()
{
    KillTimer(m_hWnd, CZEFOComm::kSearchTimerId);
    if (m_pUpload) m_pUpload->m_bUploading = 0;
    g_ZEFOFunc.Close();
}
