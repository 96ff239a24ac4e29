#include "sim/SimulatorPort.h"
#include "sim/SimPreciseSleep.h"
#include <ws2tcpip.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr DWORD kReadChunk = 1024;
constexpr DWORD kWriteTimeoutMs = 5000;
// A read returns at once with what is there; should one still be pending after this long it
// is cancelled.
constexpr DWORD kReadWaitMs = 200;
// Where the driver does not hold a read until a byte comes, the thread looks at the line
// this often.
constexpr DWORD kPollMs = 1;
// After a failed read (the far end vanished) the thread waits this long before trying again.
constexpr DWORD kRetryMs = 50;
// Clients that come while one is served wait in the listener's queue.
constexpr int kListenBacklog = 4;
// DropConnection waits this long at most for the I/O thread (which wakes at once for it).
constexpr unsigned kCutWaitMs = 5000;

} // namespace

CSimulatorPort::CSimulatorPort()
{
    QueryPerformanceFrequency(&m_qpcFreq);
    QueryPerformanceCounter(&m_qpcStart);
}

CSimulatorPort::~CSimulatorPort()
{
    Stop();
}

double CSimulatorPort::NowMs() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - m_qpcStart.QuadPart) * 1000.0 / double(m_qpcFreq.QuadPart);
}

int CSimulatorPort::Start(int port, bool pace)
{
    if (m_hThread.IsValid()) return 0;
    wchar_t name[32];
    swprintf(name, 32, L"\\\\.\\COM%d", port);
    CScopedFileHandle h(
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!h.IsValid()) return -1;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return -2;
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) return -2;
    // A read returns at once with whatever is there.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!SetCommTimeouts(h, &t)) return -2;
    // Bytes left over from an earlier user of the line are not the program's requests.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);

    if (pace) CSimPreciseSleep::Prepare();
    CScopedHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CScopedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!stop.IsValid() || !wake.IsValid()) return -3;

    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bPace = pace;
        m_rxLineFreeMs = 0;
        m_txLineFreeMs = 0;
    }
    m_nPort = port;
    m_tcpPort = 0;
    m_bTcp = false;
    m_hPort.Reset(h.Release());
    m_hStop.Reset(stop.Release());
    m_hWake.Reset(wake.Release());
    m_hThread.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!m_hThread.IsValid()) {
        m_hPort.Close();
        m_hStop.Close();
        m_hWake.Close();
        return -3;
    }
    return 1;
}

int CSimulatorPort::StartTcp(uint16_t tcpPort, SimNetMode mode, bool pace)
{
    if (m_hThread.IsValid()) return 0;
    CSimSocket listener = SimLoopbackSocket(tcpPort, kListenBacklog);
    if (!listener.IsValid()) return -1;
    if (pace) CSimPreciseSleep::Prepare();
    CScopedHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CScopedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!stop.IsValid() || !wake.IsValid()) return -3;

    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bPace = pace;
        m_rxLineFreeMs = 0;
        m_txLineFreeMs = 0;
        m_netInbound.clear();
        m_telnet.NewSession();
        m_nCutsDone = m_nCutsAsked;
    }
    m_nPort = 0;
    m_tcpPort = SimLocalPort(listener);
    m_bTcp = true;
    m_netMode = mode;
    m_listener = std::move(listener);
    m_hStop.Reset(stop.Release());
    m_hWake.Reset(wake.Release());
    m_hThread.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!m_hThread.IsValid()) {
        m_listener.Close();
        m_hStop.Close();
        m_hWake.Close();
        return -3;
    }
    return 1;
}

void CSimulatorPort::Stop()
{
    if (!m_hThread.IsValid()) return;
    SetEvent(m_hStop);
    WaitForSingleObject(m_hThread, INFINITE);
    m_hThread.Close();
    m_hPort.Close();
    m_listener.Close();
    m_hStop.Close();
    m_hWake.Close();
    std::lock_guard<std::mutex> hold(m_lock);
    m_output.clear();
    m_netInbound.clear();
    m_bWriting = false;
    m_nCutsDone = m_nCutsAsked; // nothing is left to cut
    m_changed.notify_all();
}

bool CSimulatorPort::IsRunning() const
{
    return m_hThread.IsValid();
}

void CSimulatorPort::SetPacing(bool pace)
{
    if (pace) CSimPreciseSleep::Prepare();
    std::lock_guard<std::mutex> hold(m_lock);
    m_bPace = pace;
}

void CSimulatorPort::SetLogger(std::function<void(const std::string&)> logger)
{
    m_logger = std::move(logger);
}

DWORD WINAPI CSimulatorPort::ThreadProc(void* self)
{
    CSimulatorPort* port = static_cast<CSimulatorPort*>(self);
    if (port->m_bTcp)
        port->RunTcp();
    else
        port->Run();
    return 0;
}

void CSimulatorPort::Run()
{
    CScopedHandle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CScopedHandle writeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readEvent.IsValid() || !writeEvent.IsValid()) return;
    OVERLAPPED ovRead{};
    ovRead.hEvent = readEvent;
    OVERLAPPED ovWrite{};
    ovWrite.hEvent = writeEvent;
    bool lineFailed = false; // the far end vanished: wait a little before the next try
    CSimPreciseSleep precise;

    std::vector<std::string> log;
    // The thread waits for the first byte of what comes with a one-byte read, which a driver
    // that holds reads (Wine's, for a pty) completes the moment the byte arrives: the
    // controller sees a request at once, as its UART would. A driver that answers such a read
    // at once with nothing (the port's "return at once" time-outs on Windows) sends the thread
    // back to looking at the line every millisecond.
    uint8_t first = 0;
    bool readPending = false;
    bool waitByRead = true;
    for (;;) {
        if (readPending && WaitForSingleObject(readEvent, 0) == WAIT_OBJECT_0) {
            readPending = false;
            DWORD got = 0;
            if (!GetOverlappedResult(m_hPort, &ovRead, &got, FALSE)) {
                lineFailed = true;
            } else if (got == 1) {
                std::lock_guard<std::mutex> hold(m_lock);
                Received(&first, 1, log);
            } else {
                waitByRead = false; // a read that ends without a byte would spin
            }
        }
        // Take whatever else has arrived.
        if (!lineFailed && !readPending) {
            uint8_t buffer[kReadChunk];
            for (;;) {
                DWORD got = 0;
                if (!ReadNow(m_hPort, ovRead, buffer, kReadChunk, got)) {
                    lineFailed = true;
                    break;
                }
                if (got == 0) break;
                std::lock_guard<std::mutex> hold(m_lock);
                Received(buffer, got, log);
                if (got < kReadChunk) break; // all that was held; a full chunk may leave more
            }
        }
        if (!lineFailed && !readPending && waitByRead) {
            ResetEvent(readEvent);
            DWORD got = 0;
            if (ReadFile(m_hPort, &first, 1, &got, &ovRead)) {
                if (got == 1) {
                    std::lock_guard<std::mutex> hold(m_lock);
                    Received(&first, 1, log);
                    continue; // more may follow at once
                }
                waitByRead = false; // the driver does not hold reads
            } else if (GetLastError() == ERROR_IO_PENDING) {
                readPending = true;
            } else {
                lineFailed = true;
            }
        }

        double next = WriteDueOutput(ovWrite, log);
        m_changed.notify_all();
        Log(log);
        log.clear();

        bool pace;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            pace = m_bPace;
        }
        if (pace) precise.Begin();
        // A paced byte due within about a poll is slept for to its very time: the wait below
        // ends on whole milliseconds, and late. Stop is seen right after.
        double untilNext = next - NowMs();
        if (pace && next >= 0 && untilNext < kPollMs + 1.0 && precise.SleepMs(untilNext)) {
            if (WaitForSingleObject(m_hStop, 0) != WAIT_TIMEOUT) break;
            lineFailed = false;
            continue;
        }

        // Sleep until a byte arrives (or the next poll), output falls due, output is queued
        // from outside, or Stop.
        DWORD timeout = lineFailed ? kRetryMs : readPending ? INFINITE : kPollMs;
        if (next >= 0) timeout = std::min(timeout, DWORD(std::max(0.0, std::ceil(next - NowMs()))));
        HANDLE waits[3] = {m_hStop, m_hWake, readEvent};
        DWORD w = WaitForMultipleObjects(readPending ? 3 : 2, waits, FALSE, timeout);
        if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
        if (w == WAIT_TIMEOUT) lineFailed = false;
    }
    if (readPending) {
        DWORD got = 0;
        CancelIo(m_hPort);
        GetOverlappedResult(m_hPort, &ovRead, &got, TRUE);
    }
}

bool CSimulatorPort::ReadNow(HANDLE port, OVERLAPPED& ov, uint8_t* buffer, DWORD size, DWORD& got)
{
    got = 0;
    // Under Wine a read of an empty line stays pending even with "return at once" time-outs,
    // so only the bytes the driver already holds are asked for.
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port, &errors, &stat)) return false;
    DWORD want = std::min<DWORD>(stat.cbInQue, size);
    if (want == 0) return true;
    ResetEvent(ov.hEvent);
    if (ReadFile(port, buffer, want, &got, &ov)) return true;
    if (GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(ov.hEvent, kReadWaitMs) != WAIT_OBJECT_0) {
        CancelIo(port);
        GetOverlappedResult(port, &ov, &got, TRUE);
        return true;
    }
    return GetOverlappedResult(port, &ov, &got, FALSE) != FALSE;
}

void CSimulatorPort::Received(const uint8_t* data, size_t n, std::vector<std::string>& log)
{
    double now = NowMs();
    double complete = now;
    if (m_bPace) {
        complete = std::max(now, m_rxLineFreeMs) + double(n) * kByteTimeMs;
        m_rxLineFreeMs = complete;
    }
    Deliver(data, n, complete, log);
}

void CSimulatorPort::Deliver(const uint8_t* data, size_t n, double complete, std::vector<std::string>& log)
{
    const size_t blocksBefore = m_model.BootBlocks().size();
    std::vector<SimOutput> outputs = m_model.Receive(data, n, complete);
    Schedule(outputs, complete);
    const size_t blocksRead = m_model.BootBlocks().size() - blocksBefore;
    if (m_bTcp && m_nCutAfterBlocks > 0 && blocksRead > 0) {
        m_nCutAfterBlocks -= unsigned(std::min<size_t>(blocksRead, m_nCutAfterBlocks));
        if (m_nCutAfterBlocks == 0) ++m_nCutsAsked;
    }

    const auto& frames = m_model.Frames();
    for (; m_nFramesLogged < frames.size(); ++m_nFramesLogged) {
        const SimFrame& f = frames[m_nFramesLogged];
        char head[48];
        snprintf(head, sizeof head, "RX frame 0x%02X: ", f.code);
        log.push_back(Stamp(f.timeMs) + head + Hex(f.bytes));
    }
    if (m_model.DroppedBytes() != m_nDroppedLogged) {
        char text[64];
        snprintf(text, sizeof text, "RX dropped %zu byte(s)", m_model.DroppedBytes() - m_nDroppedLogged);
        log.push_back(Stamp(complete) + text);
        m_nDroppedLogged = m_model.DroppedBytes();
    }
    for (; m_nBootEntriesLogged < m_model.BootEntries(); ++m_nBootEntriesLogged)
        log.push_back(Stamp(complete) + "BOOT entry request");
    const auto& blocks = m_model.BootBlocks();
    for (; m_nBootBlocksLogged < blocks.size(); ++m_nBootBlocksLogged) {
        const SimBootBlock& b = blocks[m_nBootBlocksLogged];
        char text[96];
        snprintf(text, sizeof text, "BOOT block %zu: %zu bytes %s ... -> ", m_nBootBlocksLogged, b.bytes.size(),
                 Hex(b.bytes.data(), std::min<size_t>(b.bytes.size(), 4)).c_str());
        char reply[16];
        if (b.silent)
            snprintf(reply, sizeof reply, "silence");
        else
            snprintf(reply, sizeof reply, "0x%02X", b.reply);
        log.push_back(Stamp(b.timeMs) + text + reply);
    }
}

void CSimulatorPort::Schedule(const std::vector<SimOutput>& outputs, double fromMs)
{
    double t = fromMs;
    for (const SimOutput& o : outputs) {
        t += o.delayMs;
        // One line: nothing overtakes what is already waiting.
        if (!m_output.empty()) t = std::max(t, m_output.back().dueMs);
        m_output.push_back(Pending{t, o.bytes, 0});
    }
}

double CSimulatorPort::WriteDueOutput(OVERLAPPED& ov, std::vector<std::string>& log)
{
    std::vector<uint8_t> bytes;
    for (;;) {
        double next;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            double now = NowMs();
            next = TakeDueOutput(now, bytes, log);
            if (bytes.empty()) return next;
            m_bWriting = true;
            // Recorded before the write, so that a test that has read them finds them here.
            m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
            m_writes.push_back(SimWrite{now, bytes.size()});
        }
        bool written = WriteAll(m_hPort, ov, bytes.data(), bytes.size());
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bWriting = false;
        }
        bytes.clear();
        m_changed.notify_all();
        // Paced bytes that fell due during the write follow at once. A failed write ends the
        // turn, so that Stop is seen before the next one may time out.
        if (!written || next < 0 || next > NowMs()) return next;
        if (WaitForSingleObject(m_hStop, 0) != WAIT_TIMEOUT) return next;
    }
}

double CSimulatorPort::TakeDueOutput(double nowMs, std::vector<uint8_t>& bytes, std::vector<std::string>& log)
{
    if (!m_bPace) {
        while (!m_output.empty()) {
            Pending& p = m_output.front();
            if (p.dueMs > nowMs) return p.dueMs;
            // A reply begun while paced goes on from where it was.
            bytes.insert(bytes.end(), p.bytes.begin() + p.sent, p.bytes.end());
            log.push_back(Stamp(nowMs) + "TX " + Hex(p.bytes));
            m_output.pop_front();
        }
        return -1;
    }
    // Paced: a byte is handed to the port when a real line would have finished sending it.
    // On time, that is one byte a write. A thread that woke late (a loaded machine, where a
    // write alone can take longer than a byte time) hands over every byte that is due in one
    // write, as a USB adapter does: the line keeps its pace instead of falling behind it.
    for (double done = NextPacedDue(); done >= 0 && done <= nowMs; done = NextPacedDue()) {
        Pending& p = m_output.front();
        bytes.push_back(p.bytes[p.sent++]);
        m_txLineFreeMs = done;
        if (p.sent == p.bytes.size()) {
            log.push_back(Stamp(nowMs) + "TX " + Hex(p.bytes));
            m_output.pop_front();
        }
    }
    return NextPacedDue();
}

double CSimulatorPort::NextPacedDue()
{
    while (!m_output.empty() && m_output.front().sent == m_output.front().bytes.size()) m_output.pop_front();
    if (m_output.empty()) return -1;
    return std::max(m_output.front().dueMs, m_txLineFreeMs) + kByteTimeMs;
}

bool CSimulatorPort::WriteAll(HANDLE port, OVERLAPPED& ov, const uint8_t* data, size_t n)
{
    ResetEvent(ov.hEvent);
    DWORD written = 0;
    if (!WriteFile(port, data, DWORD(n), &written, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (WaitForSingleObject(ov.hEvent, kWriteTimeoutMs) != WAIT_OBJECT_0) {
            CancelIo(port);
            GetOverlappedResult(port, &ov, &written, TRUE);
            return false;
        }
        if (!GetOverlappedResult(port, &ov, &written, FALSE)) return false;
    }
    return written == n;
}

void CSimulatorPort::Log(const std::vector<std::string>& lines)
{
    if (!m_logger) return;
    for (const auto& l : lines) m_logger(l);
}

std::string CSimulatorPort::Stamp(double ms) const
{
    char text[32];
    snprintf(text, sizeof text, "[%10.3f] ", ms);
    return text;
}

std::string CSimulatorPort::Hex(const uint8_t* p, size_t n)
{
    std::string s;
    s.reserve(n * 3);
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// ---- Over TCP ----

void CSimulatorPort::RunTcp()
{
    CScopedHandle listenEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CScopedHandle connEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!listenEvent.IsValid() || !connEvent.IsValid()) return;
    // WSAEventSelect makes the listener (and each accepted socket) non-blocking.
    if (WSAEventSelect(m_listener, listenEvent, FD_ACCEPT) != 0) return;
    CSimSocket conn;
    // Bytes for the client that the connection has not taken yet; they are already in
    // m_netSent, as its tail, so that a test that has read them finds them recorded.
    std::vector<uint8_t> netOut;
    std::vector<std::string> log;
    CSimPreciseSleep precise;
    auto endConnection = [&](const char* how) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_netSent.resize(m_netSent.size() - std::min(m_netSent.size(), netOut.size()));
        netOut.clear();
        // What the device server held for the client goes with the connection.
        m_netInbound.clear();
        log.push_back(Stamp(NowMs()) + how);
    };

    for (;;) {
        if (!conn.IsValid()) {
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(m_listener, listenEvent, &events); // resets the event
            SOCKET s = accept(m_listener, nullptr, nullptr);
            if (s != INVALID_SOCKET) {
                // Not inherited by a program the test starts meanwhile, which would hold it open.
                SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
                conn.Reset(s);
                // An accepted socket takes the listener's event selection; it gets its own.
                WSAEventSelect(conn, connEvent, FD_READ | FD_WRITE | FD_CLOSE);
                // Each small send leaves at once: the client's delayed acknowledge must not
                // hold the next one back.
                BOOL on = TRUE;
                setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
                std::lock_guard<std::mutex> hold(m_lock);
                m_telnet.NewSession();
                ++m_nNetConnections;
                log.push_back(Stamp(NowMs()) + "NET client connected");
            }
        }

        bool closed = false;
        if (conn.IsValid()) {
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(conn, connEvent, &events); // resets the event
            for (;;) {
                char buffer[kReadChunk];
                int got = recv(conn, buffer, int(sizeof buffer), 0);
                if (got > 0) {
                    std::lock_guard<std::mutex> hold(m_lock);
                    NetReceived(reinterpret_cast<const uint8_t*>(buffer), size_t(got), netOut);
                    continue;
                }
                if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) closed = true;
                break;
            }
        }

        double nextIn;
        bool cut;
        bool pace;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            nextIn = DeliverDueNetBytes(NowMs(), log);
            cut = m_nCutsDone != m_nCutsAsked;
            pace = m_bPace;
        }
        if (cut) {
            const bool had = conn.IsValid() && !closed;
            SimAbortSocket(conn);
            if (had) endConnection("NET connection cut");
            std::lock_guard<std::mutex> hold(m_lock);
            m_bLastCutHadConnection = had;
            m_nCutsDone = m_nCutsAsked;
        }

        // The serial side's bytes that fell due, in one send.
        double nextOut;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const double now = NowMs();
            std::vector<uint8_t> bytes;
            nextOut = TakeDueOutput(now, bytes, log);
            if (!bytes.empty()) {
                m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
                m_writes.push_back(SimWrite{now, bytes.size()});
                if (conn.IsValid() && !closed) {
                    const size_t from = netOut.size();
                    if (m_netMode == SimNetMode::Rfc2217)
                        m_telnet.ToClient(bytes.data(), bytes.size(), netOut);
                    else
                        netOut.insert(netOut.end(), bytes.begin(), bytes.end());
                    m_netSent.insert(m_netSent.end(), netOut.begin() + from, netOut.end());
                }
            }
            m_bWriting = !netOut.empty();
        }
        if (conn.IsValid() && !closed && !netOut.empty() && !SendNet(conn, netOut)) closed = true;
        if (closed) {
            conn.Close();
            endConnection("NET connection closed");
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bWriting = !netOut.empty();
        }
        m_changed.notify_all();
        Log(log);
        log.clear();

        // Holds the system timer at 1 ms, so that a turn comes about every byte time.
        if (pace) precise.Begin();
        // The network events only shorten the wait: under Wine a socket's event is signalled
        // by a poll of its own, which may report a connection already accepted and then stay
        // quiet for the next one. So the sockets are looked at every poll in any case.
        double next = nextIn < 0 ? nextOut : nextOut < 0 ? nextIn : std::min(nextIn, nextOut);
        DWORD timeout = kPollMs;
        if (next >= 0) timeout = std::min(timeout, DWORD(std::max(0.0, std::ceil(next - NowMs()))));
        HANDLE waits[3] = {m_hStop, m_hWake, conn.IsValid() ? connEvent.Get() : listenEvent.Get()};
        DWORD w = WaitForMultipleObjects(3, waits, FALSE, timeout);
        if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
    }
}

void CSimulatorPort::NetReceived(const uint8_t* data, size_t n, std::vector<uint8_t>& netOut)
{
    m_netReceived.insert(m_netReceived.end(), data, data + n);
    std::vector<uint8_t> serial;
    if (m_netMode == SimNetMode::Rfc2217) {
        std::vector<uint8_t> reply;
        m_telnet.FromClient(data, n, serial, reply);
        netOut.insert(netOut.end(), reply.begin(), reply.end());
        m_netSent.insert(m_netSent.end(), reply.begin(), reply.end());
    } else {
        serial.assign(data, data + n);
    }
    // Each byte reaches the controller when the line has delivered it, one byte time after the
    // one before (at once without pacing), in the order they came.
    const double now = NowMs();
    for (uint8_t b : serial) {
        double due = std::max(now, m_rxLineFreeMs) + (m_bPace ? kByteTimeMs : 0.0);
        m_rxLineFreeMs = due;
        m_netInbound.push_back(NetByte{due, b});
    }
}

double CSimulatorPort::DeliverDueNetBytes(double nowMs, std::vector<std::string>& log)
{
    std::vector<uint8_t> due;
    double complete = 0;
    while (!m_netInbound.empty() && m_netInbound.front().dueMs <= nowMs) {
        due.push_back(m_netInbound.front().byte);
        complete = m_netInbound.front().dueMs;
        m_netInbound.pop_front();
    }
    if (!due.empty()) Deliver(due.data(), due.size(), complete, log);
    return m_netInbound.empty() ? -1 : m_netInbound.front().dueMs;
}

bool CSimulatorPort::SendNet(SOCKET s, std::vector<uint8_t>& netOut)
{
    size_t done = 0;
    bool ok = true;
    while (done < netOut.size()) {
        int n = send(s, reinterpret_cast<const char*>(netOut.data() + done), int(netOut.size() - done), 0);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // A client that does not read fills the buffers; the rest goes on FD_WRITE.
        if (WSAGetLastError() != WSAEWOULDBLOCK) ok = false;
        break;
    }
    netOut.erase(netOut.begin(), netOut.begin() + done);
    return ok;
}

SimNetLineSettings CSimulatorPort::NetLineSettings() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_telnet.LineSettings();
}

std::vector<uint8_t> CSimulatorPort::NetBytesReceived() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_netReceived;
}

std::vector<uint8_t> CSimulatorPort::NetBytesSent() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_netSent;
}

size_t CSimulatorPort::NetConnections() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nNetConnections;
}

bool CSimulatorPort::WaitForNetConnections(size_t count, unsigned timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_nNetConnections >= count; });
}

bool CSimulatorPort::WaitForNetBytesSent(size_t count, unsigned timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_netSent.size() >= count; });
}

bool CSimulatorPort::DropConnection()
{
    if (!m_bTcp || !m_hThread.IsValid()) return false;
    unsigned ticket;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ticket = ++m_nCutsAsked;
    }
    SetEvent(m_hWake);
    std::unique_lock<std::mutex> hold(m_lock);
    bool done =
        m_changed.wait_for(hold, std::chrono::milliseconds(kCutWaitMs), [&] { return int(m_nCutsDone - ticket) >= 0; });
    return done && m_bLastCutHadConnection;
}

void CSimulatorPort::DropConnectionAfterBootBlocks(unsigned n)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_nCutAfterBlocks = n;
}

void CSimulatorPort::SetRefuseComPortOption(bool refuse)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_telnet.SetRefuseComPort(refuse);
}

// ---- Model access ----

void CSimulatorPort::Model(const std::function<void(CControllerModel&)>& f)
{
    std::lock_guard<std::mutex> hold(m_lock);
    f(m_model);
}

void CSimulatorPort::SetModelName(const std::string& name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetModelName(name);
}

void CSimulatorPort::SetModelCode(uint8_t code)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetModelCode(code);
}

void CSimulatorPort::SetFirmwareVersion(uint8_t major, uint8_t minor, uint8_t third, uint8_t fourth)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetFirmwareVersion(major, minor, third, fourth);
}

void CSimulatorPort::SetSettings(const CControllerModel::Block& block)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetSettings(block);
}

void CSimulatorPort::SetSettings(const uint8_t* data, size_t n, size_t address)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetSettings(data, n, address);
}

CControllerModel::Block CSimulatorPort::Settings() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.Settings();
}

void CSimulatorPort::SetStatus(const CControllerModel::Status& status)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetStatus(status);
}

CControllerModel::Status CSimulatorPort::Status() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.GetStatus();
}

void CSimulatorPort::SetFaults(const SimFaultOptions& faults)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetFaults(faults);
}

void CSimulatorPort::SetBootScript(const std::vector<SimBootReply>& script)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.SetBootScript(script);
}

bool CSimulatorPort::InBootLoader() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.InBootLoader();
}

void CSimulatorPort::LeaveBootLoader()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.LeaveBootLoader();
}

void CSimulatorPort::PowerOff()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.PowerOff();
    // What it was about to say dies with it.
    m_output.clear();
}

void CSimulatorPort::PowerOn()
{
    const double now = NowMs();
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.PowerOn(now);
}

// ---- Records ----

std::vector<SimFrame> CSimulatorPort::Frames() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.Frames();
}

std::vector<SimFrame> CSimulatorPort::FramesWithCode(uint8_t code) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<SimFrame> out;
    for (const auto& f : m_model.Frames())
        if (f.code == code) out.push_back(f);
    return out;
}

std::vector<uint8_t> CSimulatorPort::RawBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.RawBytes();
}

std::vector<SimRawChunk> CSimulatorPort::RawChunks() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.RawChunks();
}

std::vector<SimBootBlock> CSimulatorPort::BootBlocks() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.BootBlocks();
}

std::vector<std::vector<uint8_t>> CSimulatorPort::AcceptedBootBlocks() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model.AcceptedBootBlocks();
}

std::vector<uint8_t> CSimulatorPort::SentBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sent;
}

std::vector<SimWrite> CSimulatorPort::Writes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_writes;
}

size_t CSimulatorPort::WriteCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_writes.size();
}

void CSimulatorPort::ClearRecords()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_model.ClearRecords();
    m_sent.clear();
    m_writes.clear();
    m_netReceived.clear();
    m_netSent.clear();
    m_nNetConnections = 0;
    m_telnet.ClearSetMarks();
    m_nFramesLogged = 0;
    m_nBootBlocksLogged = 0;
    m_nBootEntriesLogged = 0;
    m_nDroppedLogged = 0;
}

// ---- Waits ----

bool CSimulatorPort::WaitForFrame(uint8_t code, unsigned timeoutMs, size_t count) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const auto& f : m_model.Frames())
            if (f.code == code) ++seen;
        return seen >= count;
    });
}

bool CSimulatorPort::WaitForFrames(size_t count, unsigned timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_model.Frames().size() >= count; });
}

bool CSimulatorPort::WaitForBootBlocks(size_t count, unsigned timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_model.BootBlocks().size() >= count; });
}

bool CSimulatorPort::WaitUntilSent(unsigned timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_output.empty() && !m_bWriting; });
}

// ---- Injection ----

void CSimulatorPort::SendRaw(const std::vector<uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Schedule({SimOutput{0, bytes}}, NowMs());
    }
    if (m_hWake.IsValid()) SetEvent(m_hWake);
}

void CSimulatorPort::SendRandom(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed ? seed : 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    SendRaw(bytes);
}
