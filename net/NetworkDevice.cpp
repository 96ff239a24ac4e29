/*
 * Carries a serial line over one TCP connection, either as raw bytes or through the telnet codec
 * with the COM port option. Open resolves the host, connects, negotiates if asked and drops early
 * bytes; afterwards WaitForArrival, Waiting and ReadWaiting pull from the non-blocking socket
 * through Receive into m_received, and Write sends through SendAll. m_csReceive guards the
 * received bytes and m_bPeerClosed, m_csSend keeps outgoing byte runs whole. Code that needs both
 * takes m_csReceive first; the reverse order could deadlock against Receive.
 */
#include "net/NetworkDevice.h"
#include "base/CriticalSectionLock.h"
#include "net/WinsockApi.h"

namespace {

constexpr size_t kReceivePortion = 2048;
constexpr DWORD kSendSliceMs = 50;   // a send that would block looks at the stop this often
constexpr DWORD kSendGiveUpMs = 5000; // a connection that takes no byte for this long is gone

// The signed difference survives the wrap of GetTickCount: with now 0xFFFFFF00 and deadline
// 0x00000100 it is 0x200, so 512 ms remain. A deadline already passed gives a negative difference
// and so 0. This holds for deadlines less than about 24 days away.
DWORD Remaining(DWORD deadline)
{
    const DWORD now = GetTickCount();
    return LONG(deadline - now) > 0 ? deadline - now : 0;
}

} // namespace

CNetworkDevice::CNetworkDevice(const std::wstring& host, uint16_t port, bool rfc2217)
    : m_host(host), m_nPort(port), m_bRfc2217(rfc2217)
{
}

CNetworkDevice::~CNetworkDevice()
{
    Close();
}

void CNetworkDevice::Fail(LineFailure failure, DWORD code)
{
    m_failure = failure;
    m_dwFailureCode = code;
}

bool CNetworkDevice::Open(const LineSettings& settings, HANDLE stop)
{
    m_failure = LineFailure::None;
    m_dwFailureCode = 0;
    m_bPeerClosed = false;
    m_pApi = WinsockApi::Get();
    // Manual reset: a signal stays until ResetEvent or wsaEnumNetworkEvents clears it, so one that
    // comes between two waits is not lost.
    m_hSocketEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (m_pApi == nullptr || !m_hSocketEvent.IsValid()) {
        Fail(LineFailure::NoResources, GetLastError());
        return false;
    }
    // Taken before the name is resolved, so a slow resolver leaves less time for the connection
    // attempts. Negotiation gets a deadline of its own.
    const DWORD deadline = GetTickCount() + kConnectMs;
    if (!Connect(stop, deadline)) return false;
    // Requests are a few bytes each and wait for their reply: they go out at once.
    BOOL noDelay = TRUE;
    m_pApi->setSocketOption(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // This replaces the FD_CONNECT selection made in ConnectTo; from here on the same event
    // signals arriving bytes and the server's closing.
    if (m_pApi->wsaEventSelect(m_socket, m_hSocketEvent, FD_READ | FD_CLOSE) != 0) {
        Fail(LineFailure::NoResources, m_pApi->wsaGetLastError());
        Close();
        return false;
    }
    if (m_bRfc2217 && !Negotiate(settings, stop, GetTickCount() + kNegotiationMs)) {
        Close();
        return false;
    }
    bool closed;
    {
        CCriticalSectionLock lock(m_csReceive);
        Receive();
        // What came before the line was set up is no answer to anything the program sent.
        m_received.clear();
        m_nReceivedHead = 0;
        closed = m_bPeerClosed;
    }
    if (closed) {
        Fail(LineFailure::NoAnswer, WSAECONNRESET);
        Close();
        return false;
    }
    return true;
}

bool CNetworkDevice::Connect(HANDLE stop, DWORD deadline)
{
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(m_nPort);
    const int resolved = m_pApi->getAddrInfo(m_host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0 || found == nullptr) {
        Fail(LineFailure::HostNotFound, DWORD(resolved));
        return false;
    }
    bool connected = false;
    // Each address the name has, in the order the resolver gives them, within the one deadline.
    for (ADDRINFOW* a = found; a != nullptr && !connected; a = a->ai_next) {
        // A failed attempt has closed its socket and recorded its reason, so when no address
        // answers, the reason of the last one tried remains.
        connected = ConnectTo(a->ai_addr, int(a->ai_addrlen), a->ai_family, stop, deadline);
        if (!connected && (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0 || Remaining(deadline) == 0)) break;
    }
    m_pApi->freeAddrInfo(found);
    return connected;
}

bool CNetworkDevice::ConnectTo(const void* address, int addressLength, int family, HANDLE stop, DWORD deadline)
{
    SOCKET s = m_pApi->wsaSocket(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        Fail(LineFailure::NoResources, m_pApi->wsaGetLastError());
        return false;
    }
    m_socket = s;
    // The event is shared by all attempts; a signal left from the previous address would end the
    // wait below at once.
    ResetEvent(m_hSocketEvent);
    if (m_pApi->wsaEventSelect(s, m_hSocketEvent, FD_CONNECT) != 0) {
        Fail(LineFailure::NoResources, m_pApi->wsaGetLastError());
        Close();
        return false;
    }
    if (m_pApi->connectSocket(s, static_cast<const sockaddr*>(address), addressLength) == 0) return true;
    const DWORD connectError = DWORD(m_pApi->wsaGetLastError());
    if (connectError != WSAEWOULDBLOCK) {
        const DWORD error = connectError;
        Fail(error == WSAECONNREFUSED ? LineFailure::ConnectRefused : LineFailure::NoAnswer, error);
        Close();
        return false;
    }
    if (!WaitSocket(stop, deadline)) {
        Fail(LineFailure::NoAnswer, WSAETIMEDOUT);
        Close();
        return false;
    }
    WSANETWORKEVENTS events{};
    // The signal only says that the attempt ended. This call fetches how it ended, in iErrorCode,
    // and resets the event as well.
    if (m_pApi->wsaEnumNetworkEvents(s, m_hSocketEvent, &events) != 0 || !(events.lNetworkEvents & FD_CONNECT)) {
        Fail(LineFailure::NoAnswer, m_pApi->wsaGetLastError());
        Close();
        return false;
    }
    const int error = events.iErrorCode[FD_CONNECT_BIT];
    if (error != 0) {
        Fail(error == WSAECONNREFUSED ? LineFailure::ConnectRefused : LineFailure::NoAnswer, DWORD(error));
        Close();
        return false;
    }
    return true;
}

bool CNetworkDevice::WaitSocket(HANDLE stop, DWORD deadline)
{
    // The socket event comes first, so it wins when both are signalled. False covers the stop, the
    // deadline and a failed wait alike; a caller that must tell them apart tests stop itself, as
    // Negotiate does.
    HANDLE waits[2] = {m_hSocketEvent, stop};
    return WaitForMultipleObjects(2, waits, FALSE, Remaining(deadline)) == WAIT_OBJECT_0;
}

// Offers the COM port option, and once the server takes it sets its line; a server that
// leaves the line settings unanswered is used all the same, as the line may well be right.
bool CNetworkDevice::Negotiate(const LineSettings& settings, HANDLE stop, DWORD deadline)
{
    const std::vector<uint8_t> greeting = CTelnetCodec::Greeting();
    {
        CCriticalSectionLock lock(m_csSend);
        if (!SendAll(greeting.data(), greeting.size(), stop)) {
            Fail(LineFailure::NoAnswer, m_pApi->wsaGetLastError());
            return false;
        }
    }
    bool settingsSent = false;
    for (;;) {
        {
            CCriticalSectionLock lock(m_csReceive);
            Receive();
            const CTelnetCodec::ComPortAnswer answer = m_telnet.ComPort();
            if (answer == CTelnetCodec::ComPortAnswer::Refused) {
                Fail(LineFailure::NotComPortServer, 0);
                return false;
            }
            if (answer == CTelnetCodec::ComPortAnswer::Accepted && !settingsSent) {
                settingsSent = true;
                if (!ApplyLineSettings(settings)) {
                    Fail(LineFailure::NoAnswer, m_pApi->wsaGetLastError());
                    return false;
                }
            }
            // The baud rate answer alone ends the wait; the other line settings are not waited
            // for.
            if (settingsSent && m_telnet.BaudRateAnswered()) return true;
            if (m_bPeerClosed) {
                Fail(LineFailure::NoAnswer, WSAECONNRESET);
                return false;
            }
        }
        if (WaitSocket(stop, deadline)) {
            WSANETWORKEVENTS events{};
            // Only the reset matters here, so the events are not looked at. It comes before the
            // next Receive, so that bytes arriving after that read signal again.
            m_pApi->wsaEnumNetworkEvents(m_socket, m_hSocketEvent, &events);
            continue;
        }
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return false;
        if (settingsSent) return true;
        // No answer to the offer at all: a raw port, or no serial server.
        Fail(LineFailure::NotComPortServer, WSAETIMEDOUT);
        return false;
    }
}

bool CNetworkDevice::ApplyLineSettings(const LineSettings& settings)
{
    // A raw connection has no way to set the far line, so the settings are ignored and only an
    // open socket is asked for.
    if (!m_bRfc2217) return m_socket != INVALID_SOCKET;
    const std::vector<uint8_t> commands =
        CTelnetCodec::LineSettingsCommands(settings.baudRate, settings.byteSize, settings.parity, settings.stopBits);
    CCriticalSectionLock lock(m_csSend);
    return SendAll(commands.data(), commands.size(), nullptr);
}

// The caller holds m_csReceive. Reads until the socket would block, which relies on wsaEventSelect
// having made it non-blocking. After the server has closed, no more is read, but bytes already in
// m_received can still be taken.
void CNetworkDevice::Receive()
{
    if (m_socket == INVALID_SOCKET || m_bPeerClosed) return;
    uint8_t portion[kReceivePortion];
    std::vector<uint8_t> replies;
    for (;;) {
        const int got = m_pApi->recvSocket(m_socket, reinterpret_cast<char*>(portion), int(sizeof portion), 0);
        if (got == 0 || (got < 0 && m_pApi->wsaGetLastError() != WSAEWOULDBLOCK)) {
            m_bPeerClosed = true; // closed by the server, or the connection broke
            break;
        }
        if (got < 0) break;
        // Space is reclaimed only once everything was read: with 10 bytes held and the head at 10
        // the buffer restarts at 0, while with the head at 4 new bytes are appended behind the 6
        // unread ones.
        if (m_nReceivedHead != 0 && m_nReceivedHead == m_received.size()) {
            m_received.clear();
            m_nReceivedHead = 0;
        }
        if (!m_bRfc2217) {
            m_received.insert(m_received.end(), portion, portion + got);
            continue;
        }
        // Write encodes with the same codec under m_csSend, so decoding takes that lock too. It
        // also keeps the negotiation replies from landing in the middle of a request being sent.
        CCriticalSectionLock send(m_csSend);
        m_telnet.Decode(portion, size_t(got), m_received, replies);
        if (!replies.empty()) {
            SendAll(replies.data(), replies.size(), nullptr);
            replies.clear();
        }
    }
}

uint32_t CNetworkDevice::Waiting()
{
    CCriticalSectionLock lock(m_csReceive);
    Receive();
    return uint32_t(m_received.size() - m_nReceivedHead);
}

uint32_t CNetworkDevice::ReadWaiting(uint8_t* buffer, uint32_t most, OVERLAPPED&, HANDLE)
{
    if (buffer == nullptr) return 0;
    CCriticalSectionLock lock(m_csReceive);
    Receive();
    const size_t waiting = m_received.size() - m_nReceivedHead;
    // Takes what is there rather than waiting for the full amount: with 6 bytes waiting and room
    // for 20 it returns 6, and with none waiting 0.
    const size_t taken = waiting < most ? waiting : most;
    for (size_t i = 0; i < taken; ++i) buffer[i] = m_received[m_nReceivedHead + i];
    m_nReceivedHead += taken;
    return uint32_t(taken);
}

// The caller holds m_csSend across the whole call, since a send may take only part of the bytes
// and the rest must follow without others in between.
bool CNetworkDevice::SendAll(const uint8_t* bytes, size_t count, HANDLE stop)
{
    if (m_socket == INVALID_SOCKET) return false;
    const DWORD giveUp = GetTickCount() + kSendGiveUpMs;
    while (count != 0) {
        const int sent = m_pApi->sendSocket(m_socket, reinterpret_cast<const char*>(bytes), int(count), 0);
        if (sent > 0) {
            bytes += sent;
            count -= size_t(sent);
            continue;
        }
        if (m_pApi->wsaGetLastError() != WSAEWOULDBLOCK || Remaining(giveUp) == 0) return false;
        // The server's window is full: wait until the socket takes bytes again.
        if (stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return false;
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(m_socket, &writable);
        // The slice is given in microseconds, 50 * 1000 for 50 ms. The result of the select is not
        // needed, as the next send shows whether there is room.
        timeval slice{0, long(kSendSliceMs * 1000)};
        m_pApi->selectSockets(0, nullptr, &writable, nullptr, &slice);
    }
    return true;
}

uint32_t CNetworkDevice::Write(const uint8_t* bytes, uint32_t length, OVERLAPPED&, HANDLE stop)
{
    if (bytes == nullptr || length == 0) return 0;
    CCriticalSectionLock lock(m_csSend);
    if (!m_bRfc2217) return SendAll(bytes, length, stop) ? length : 0;
    const std::vector<uint8_t> encoded = m_telnet.Encode(bytes, length);
    // The count returned is the caller's, not the encoded one: 5 bytes that escaping turns into 6
    // still return 5. A failure returns 0 even if some bytes had already gone out.
    return SendAll(encoded.data(), encoded.size(), stop) ? length : 0;
}

ArrivalWait CNetworkDevice::WaitForArrival(OVERLAPPED&, HANDLE stop, uint8_t&, ReadIssuedHook, void*)
{
    {
        CCriticalSectionLock lock(m_csReceive);
        Receive();
        // Tested before the loss, so that the last bytes of a server that has closed are still
        // delivered. Bytes already in m_received would not signal the event again.
        if (m_received.size() != m_nReceivedHead) return ArrivalWait::Bytes;
        if (m_bPeerClosed) return ArrivalWait::Lost;
    }
    // The lock is released before this endless wait; otherwise ReadWaiting, Waiting and Close
    // would block until something arrived.
    HANDLE waits[2] = {m_hSocketEvent, stop};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return ArrivalWait::Stop;
    // Resets the event; the reads that follow take what came (or learn that the server closed).
    WSANETWORKEVENTS events{};
    m_pApi->wsaEnumNetworkEvents(m_socket, m_hSocketEvent, &events);
    // This may also follow a close with no bytes behind it; the next call then finds the buffer
    // empty and reports Lost.
    return ArrivalWait::Bytes;
}

void CNetworkDevice::Close()
{
    // Both locks are held so that the socket is not closed under a running receive or send. The
    // failure recorded by Fail is kept, so it outlives the Close calls on Open's error paths.
    CCriticalSectionLock lock(m_csReceive);
    CCriticalSectionLock send(m_csSend);
    if (m_socket != INVALID_SOCKET) {
        m_pApi->closeSocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_received.clear();
    m_nReceivedHead = 0;
}
