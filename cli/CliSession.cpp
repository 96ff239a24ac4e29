#include "cli/CliSession.h"
#include "cli/ExitCode.h"
#include "cli/SeveralTargets.h"
#include "net/NetworkDevice.h"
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
// Most the one try on a named target takes before it tells its outcome: a serial server's
// connection and its negotiation, then the identity request (a Bluetooth port may take as
// long to open).
constexpr DWORD kTargetTryMs = CNetworkDevice::kConnectMs + CNetworkDevice::kNegotiationMs + kTryMs;

// Why a named target did not open, in plain words.
std::string LineFailureText(LineFailure failure)
{
    switch (failure) {
    case LineFailure::Missing:
        return "it is not present (is its adapter plugged in? `tavro-cli ports` lists the ports present)";
    case LineFailure::InUse:
        return "another program (the Tavro utility?) uses it, or access to it was denied; close that program";
    case LineFailure::Refused:
        return "it refused the line settings 9600 baud, 8 data bits, no parity, 1 stop bit";
    case LineFailure::NoResources:
        return "the system could not give the program the events and threads to open it";
    case LineFailure::HostNotFound:
        return "the serial server's name is not known (check its spelling, or give its IP address)";
    case LineFailure::ConnectRefused:
        return "the serial server refused the connection: nothing listens on that TCP port (check the port number)";
    case LineFailure::NoAnswer:
        return "the serial server did not answer the connection within 5 s (is it switched on and on this network?)";
    case LineFailure::NotComPortServer:
        return "the serial server refuses the telnet COM port option of RFC 2217 (for a raw TCP server give "
               "host:port or socket://host:port)";
    case LineFailure::None:
        break;
    }
    return "it is not present or another program (the Tavro utility?) uses it; close that program or run "
           "`tavro-cli ports` to see the ports present";
}

// Works on a sorted copy without duplicates, because a search that goes round until a deadline
// records the same port once per try: {5, 3, 5} becomes "COM3, COM5".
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

// Ends the connection while the window still exists, then gives up the notification handle only if
// it is still this window's. An upload set through SetUpload must be alive or reset to null by
// now, because Disconnect calls it.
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
    // A class left registered by an earlier session of the same process is good enough, so that
    // error is let through.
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

// The session pointer travels as the creation parameter and is stored at WM_NCCREATE; a message
// arriving before that finds null and gets the default handling.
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
    // The link handler sees each message first and is told whether an upload is running, as
    // received bytes then belong to the boot loader.
    if (m_link.Handle(msg, wp, lp, Uploading(), event)) {
        OnLinkEvent(event);
        return 0;
    }
    if (msg == FirmwareMessages::Get().atmegaRxData) {
        if (m_pUpload) m_pUpload->OnBootReply(static_cast<uint8_t>(lp & 0xFF));
        return 0;
    }
    // A tick already queued can arrive after the timer was killed, so it is swallowed even when no
    // upload is set.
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
    // A retried target's opening that failed says why before its try ends.
    if (event.failure != LineFailure::None) m_lastFailure = event.failure;
    switch (event.kind) {
    case LinkEventKind::SearchTryEnded: {
        // One try is over: the identity went unanswered, or the port could not be opened or
        // none was present (not silent, from timer 1042).
        if (event.silent)
            m_silentPorts.push_back(event.port);
        else if (Fixed() || m_nPortsPresent > 0)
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
        if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) m_connected = comm->m_target;
        break;
    case LinkEventKind::TargetFailed:
        // The one try on a named target is over: it did not open, or it opened but stayed silent.
        if (event.silent) m_silentPorts.push_back(event.port);
        m_lastFailure = event.failure;
        m_bSearchEnded = true;
        return;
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

// Empties the queue before testing anything, so even a timeout of 0 handles what is waiting.
// done() is tested before the lost link and the clock, and therefore wins when both happen in one
// round.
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
        // Capped at 100 ms because done() may depend on something that sends no message, such as
        // the transmit queue running empty.
        if (now >= end) return false;
        // Sent messages of the port's threads wake the wait as well (QS_SENDMESSAGE).
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(end - now, 100));
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// The target is a total since Create, not a number of further replies: with 4 seen so far, waiting
// for one more means passing 5. The port is looked up at each check, since it may be closed during
// the wait.
bool CCliSession::WaitForReplies(uint8_t code, unsigned target, DWORD timeoutMs)
{
    return RunUntil(
        [&] {
            CZEFOComm* comm = g_ZEFOFunc.m_pComm;
            return m_nReplies[code] >= target && comm && comm->m_txQueue.GetCount() == 0;
        },
        timeoutMs);
}

int CCliSession::Connect(const LinkTarget& target, int timeoutSeconds, std::string& error)
{
    m_link.CreatePort();
    // A session may connect again (after an upload, to the restarted controller).
    m_silentPorts.clear();
    m_closedPorts.clear();
    m_lastFailure = LineFailure::None;
    m_nPortsPresent = 0;
    m_bSearchEnded = false;
    m_bSettingsComplete = false;
    m_bReady = false;
    m_bLinkLost = false;
    m_nLostReply = 0;
    m_connected = LinkTarget();
    m_fixedTarget = target;
    m_bUntilDeadline = timeoutSeconds > 0;
    m_searchEnd = GetTickCount64() + (m_bUntilDeadline ? static_cast<ULONGLONG>(timeoutSeconds) * 1000 : 0);
    DWORD limit;
    if (Fixed()) {
        m_nTriesLeft = 1;
        limit = kTargetTryMs;
    } else {
        std::vector<uint8_t> list;
        m_nPortsPresent = BuildPortList(list);
        m_nTriesLeft = std::max(1, m_nPortsPresent);
        limit = kTryMs * static_cast<DWORD>(m_nTriesLeft);
    }
    // A named target without --timeout gets its one try; with it, tries until the deadline.
    if (!Fixed())
        m_link.StartSearch();
    else if (m_bUntilDeadline)
        m_link.StartRetrying(target);
    else
        m_link.StartTarget(target);
    if (m_bUntilDeadline) limit = static_cast<DWORD>(timeoutSeconds) * 1000 + (Fixed() ? kTargetTryMs : kTryMs);
    limit += kConnectMarginMs;

    const bool ready = RunUntil([&] { return m_bReady || m_bSearchEnded; }, limit) && m_bReady;
    if (ready) return kExitOk;
    const bool found = g_ZEFOFunc.m_bConnected != 0;
    m_link.EndSearch();
    g_ZEFOFunc.Close();
    if (found) {
        error = "the power sequencer on " + ConnectedName() +
                " answered its identity request but not the reading of its settings; "
                "check the cable and the power sequencer, then try again";
        return kExitLinkLost;
    }
    error = NotFoundText();
    return kExitNoController;
}

std::string CCliSession::ConnectedName() const
{
    return TargetText(m_connected);
}

std::string CCliSession::NotFoundText() const
{
    const std::string advice = "check that the power sequencer is switched on and its cable is plugged in";
    if (Fixed()) {
        const std::string name = TargetText(m_fixedTarget);
        if (!m_silentPorts.empty() && m_fixedTarget.IsNetwork())
            return "the serial server " + name +
                   " took the connection, but no power sequencer answered through it: " + advice +
                   ", and that the server's serial port is set to 9600 baud, 8 data bits, no parity, 1 stop bit";
        if (!m_silentPorts.empty())
            return "no power sequencer answered on " + name + ": " + advice +
                   ", or leave out --port to search every port";
        return name + (m_fixedTarget.IsNetwork() ? " could not be reached: " : " could not be opened: ") +
               LineFailureText(m_lastFailure);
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

// The search is stopped and the upload cancelled before the port they work on is closed.
void CCliSession::Disconnect()
{
    m_link.EndSearch();
    if (m_pUpload) m_pUpload->Cancel();
    g_ZEFOFunc.Close();
}
