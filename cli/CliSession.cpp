#include "cli/CliSession.h"
#include "cli/ExitCode.h"
#include "backup/TextConvert.h"
#include "protocol/DebugTrace.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"
#include "serial/PortDiscovery.h"
#include "firmware/FirmwareMessages.h"
#include "serial/RegisteredMessages.h"
#include <algorithm>

namespace {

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
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "the program's window class could not be registered: " + LastErrorUtf8();
        return false;
    }
    m_hWnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!m_hWnd) {
        error = "the program's message window could not be created: " + LastErrorUtf8();
        return false;
    }
    m_link.Attach(m_hWnd);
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
    LinkEvent event;
    if (m_link.Handle(msg, wp, lp, Uploading(), event)) {
        OnLinkEvent(event);
        return 0;
    }
    if (msg == FirmwareMessages::Get().atmegaRxData) {
        if (m_pUpload) m_pUpload->OnBootReply(static_cast<uint8_t>(lp & 0xFF));
        return 0;
    }
    if (msg == WM_TIMER && wp == IDT_FIRMWARE_UPLOAD) {
        if (m_pUpload) m_pUpload->OnTimer();
        return 0;
    }
    if (msg == kMsgInterrupt) {
        m_bInterrupted = true;
        if (m_pUpload) m_pUpload->Interrupt();
        return 0;
    }
    return DefWindowProcW(m_hWnd, msg, wp, lp);
}

void CCliSession::OnLinkEvent(const LinkEvent& event)
{
    switch (event.kind) {
    case LinkEventKind::SearchTryEnded: {
        // One try is over: the identity went unanswered, or the port could not be opened or
        // none was present (not silent, from timer 1042).
        if (event.silent)
            m_silentPorts.push_back(event.port);
        else if (m_nFixedPort || m_nPortsPresent > 0)
            m_closedPorts.push_back(event.port);
        const bool more = m_bUntilDeadline ? GetTickCount64() < m_searchEnd : --m_nTriesLeft > 0;
        if (more) {
            m_link.ContinueSearch();
        } else {
            m_link.EndSearch();
            m_bSearchEnded = true;
        }
        break;
    }
    case LinkEventKind::Lost:
        // Found before: a request went unanswered, the port is closed now.
        m_bLinkLost = true;
        m_nLostReply = event.code;
        break;
    case LinkEventKind::Connected:
        m_nConnectedPort = event.port;
        break;
    case LinkEventKind::SettingsComplete:
        m_bSettingsComplete = true;
        break;
    case LinkEventKind::Status:
        if (m_bSettingsComplete) m_bReady = true;
        break;
    case LinkEventKind::UploadByte:
        PostMessageW(m_hWnd, FirmwareMessages::Get().atmegaRxData, 0, event.byte);
        return;
    default:
        break;
    }
    if (event.kind == LinkEventKind::None || event.kind == LinkEventKind::SearchTryEnded ||
        event.kind == LinkEventKind::Lost)
        return;
    ++m_nReplies[event.code];
    if (m_onReply) m_onReply(event.code);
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
    m_link.CreatePort();
    // A session may connect again (after an upload, to the restarted controller).
    m_silentPorts.clear();
    m_closedPorts.clear();
    m_nPortsPresent = 0;
    m_bSearchEnded = false;
    m_bSettingsComplete = false;
    m_bReady = false;
    m_bLinkLost = false;
    m_nLostReply = 0;
    m_nConnectedPort = 0;
    m_nFixedPort = port;
    m_bUntilDeadline = timeoutSeconds > 0;
    m_searchEnd = GetTickCount64() + (m_bUntilDeadline ? static_cast<ULONGLONG>(timeoutSeconds) * 1000 : 0);
    DWORD limit;
    if (port) {
        m_nTriesLeft = 1;
        limit = kTryMs;
    } else {
        std::vector<uint8_t> list;
        m_nPortsPresent = BuildPortList(list);
        m_nTriesLeft = std::max(1, m_nPortsPresent);
        limit = kTryMs * static_cast<DWORD>(m_nTriesLeft);
    }
    if (port != 0) {
        LinkTarget target;
        target.kind = TargetKind::ComPort;
        target.comPort = port;
        m_link.StartRetrying(target);
    } else {
        m_link.StartSearch();
    }
    if (m_bUntilDeadline) limit = static_cast<DWORD>(timeoutSeconds) * 1000 + kTryMs;
    limit += kConnectMarginMs;

    const bool ready = RunUntil([&] { return m_bReady || m_bSearchEnded; }, limit) && m_bReady;
    if (ready) return kExitOk;
    const bool found = g_ZEFOFunc.m_bConnected != 0;
    m_link.EndSearch();
    g_ZEFOFunc.Close();
    if (found) {
        error = "the power sequencer on COM" + std::to_string(m_nConnectedPort) +
                " answered its identity request but not the reading of its settings; "
                "check the cable and the power sequencer, then try again";
        return kExitLinkLost;
    }
    error = NotFoundText();
    return kExitNoController;
}

std::string CCliSession::NotFoundText() const
{
    const std::string advice = "check that the power sequencer is switched on and its cable is plugged in";
    if (m_nFixedPort) {
        const std::string name = "COM" + std::to_string(m_nFixedPort);
        if (!m_silentPorts.empty())
            return "no power sequencer answered on " + name + ": " + advice +
                   ", or leave out --port to search every port";
        return name + " could not be opened: it is not present or another program (the Tavro utility?) uses it; "
                      "close that program or run `tavro-cli ports` to see the ports present";
    }
    if (m_nPortsPresent == 0 && m_silentPorts.empty() && m_closedPorts.empty())
        return "no COM port is present: plug in the power sequencer's serial adapter (and give --timeout 30 to wait "
               "for it)";
    std::string text = "no power sequencer answered";
    if (!m_silentPorts.empty()) text += " on " + PortList(m_silentPorts);
    if (!m_closedPorts.empty())
        text += std::string(m_silentPorts.empty() ? "; " : "; ") + PortList(m_closedPorts) +
                " could not be opened (in use by another program?)";
    return text + ": " + advice + ", or give --timeout to keep searching";
}

void CCliSession::Disconnect()
{
    m_link.EndSearch();
    if (m_pUpload) m_pUpload->Cancel();
    g_ZEFOFunc.Close();
}
