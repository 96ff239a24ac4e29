#include "serial/SerialPort.h"
#include "base/CriticalSectionLock.h"
#include "serial/ComDevice.h"
#include "serial/PortSession.h"
#include "serial/RegisteredMessages.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRecordHeaderSize = sizeof(TransmitRecordHeader);
constexpr DWORD kReadPortion = 1024; // bytes read per portion
constexpr DWORD kNoReplyWait = 100;  // a record without reply time-out is removed after this
constexpr DWORD kAfterReplyPause = 10;
// Most the time-out thread waits at its deadline for the event thread to take bytes that have
// reached the driver (it takes them within microseconds unless the machine is very busy).
constexpr DWORD kCatchUpGraceMs = 200;

LONG ReadShared(volatile LONG& value)
{
    return InterlockedCompareExchange(&value, 0, 0);
}

} // namespace

CSerialPort::CSerialPort()
    : m_nMsgRxData(RegisteredMessages::Get().serialRxData), m_nMsgRxTimeout(RegisteredMessages::Get().serialRxTimeout)
{
}

CSerialPort::~CSerialPort()
{
    Close();
}

void CSerialPort::DeviceName(int port, wchar_t* out, size_t outChars)
{
    CComDevice::DeviceName(port, out, outChars);
}

LineSettings CSerialPort::CurrentLineSettings() const
{
    LineSettings settings;
    settings.baudRate = m_dwBaudRate;
    settings.byteSize = m_nByteSize;
    settings.stopBits = m_nStopBits;
    settings.parity = m_nParity;
    return settings;
}

BOOL CSerialPort::ApplyLineSettings()
{
    if (m_pSession == nullptr || m_dwBaudRate == 0 || !ReadShared(m_pSession->m_bDeviceOpened)) return FALSE;
    return m_pSession->m_pDevice->ApplyLineSettings(CurrentLineSettings()) ? TRUE : FALSE;
}

bool CSerialPort::StartThread(int which, LPTHREAD_START_ROUTINE proc)
{
    CPortSession& s = *m_pSession;
    s.AddRef(); // the thread's own reference, dropped when it ends
    HANDLE h = CreateThread(nullptr, 0, proc, &s, 0, nullptr);
    if (h == nullptr) {
        s.Release();
        return false;
    }
    s.m_hThreads[which].Reset(h);
    return true;
}

bool CSerialPort::BeginSession(HWND hWnd, std::unique_ptr<CLineDevice> device)
{
    Close();
    if (hWnd != nullptr) m_hWnd = hWnd;
    m_openFailure = LineFailure::None;
    m_dwOpenFailureCode = 0;

    m_ovRead = OVERLAPPED{};
    m_ovWrite = OVERLAPPED{};
    {
        CCriticalSectionLock hold(m_rxBuffer.Lock());
        m_nRxTotal = 0;
        m_nRxAtWrite = 0;
    }
    if (!device) {
        m_openFailure = LineFailure::NoResources;
        return false;
    }
    m_pSession = new CPortSession(this, std::move(device));
    CPortSession& s = *m_pSession;
    if (!s.CreateEvents()) {
        Close();
        m_openFailure = LineFailure::NoResources;
        return false;
    }
    m_hReleaseEvent = s.m_hReleaseEvent;
    m_hArmEvent = s.m_hArmEvent;
    m_hReplyEvent = s.m_hReplyEvent;
    m_ovRead.hEvent = s.m_hReadEvent;
    m_ovWrite.hEvent = s.m_hWriteEvent;
    s.m_openSettings = CurrentLineSettings();
    s.m_hOpenNotify = m_hWnd;
    s.m_nOpenId = WPARAM(m_nPort);
    s.m_nOpening = LPARAM(++m_nOpenings);
    return true;
}

int CSerialPort::Open(HWND hWnd)
{
    return Open(hWnd, std::make_unique<CComDevice>(m_nPort, m_pfnSetTimeouts));
}

int CSerialPort::Open(HWND hWnd, std::unique_ptr<CLineDevice> device)
{
    if (!BeginSession(hWnd, std::move(device))) return -4;
    CPortSession& s = *m_pSession;
    const bool opened = s.m_pDevice->Open(s.m_openSettings, s.m_hStop);
    InterlockedExchange(&s.m_bDeviceOpened, opened ? 1 : 0);
    return FinishOpen(opened);
}

int CSerialPort::OpenInBackground(HWND hWnd, std::unique_ptr<CLineDevice> device)
{
    if (!BeginSession(hWnd, std::move(device))) return -4;
    CPortSession& s = *m_pSession;
    s.BeginOpening();
    if (!StartThread(CPortSession::kOpenThread, OpenThreadProc)) {
        s.EndOpening(false);
        Close();
        m_openFailure = LineFailure::NoResources;
        return -4;
    }
    InterlockedExchange(&m_bOpening, 1);
    return 1;
}

// The opening thread: the device's Open, then the word to the window. It touches nothing of
// the port object, which may be gone by the time Open returns.
DWORD WINAPI CSerialPort::OpenThreadProc(void* session)
{
    CPortSession* s = static_cast<CPortSession*>(session);
    const bool opened = s->m_pDevice->Open(s->m_openSettings, s->m_hStop);
    if (s->EndOpening(opened)) {
        if (s->m_hOpenNotify != nullptr)
            PostMessageW(s->m_hOpenNotify, RegisteredMessages::Get().serialOpened, s->m_nOpenId, s->m_nOpening);
    } else if (opened) {
        // Closed meanwhile: the line is let go here, as Close left it to this thread.
        s->m_pDevice->Close();
    }
    s->Release();
    return 0;
}

int CSerialPort::CompleteOpen(LPARAM opening)
{
    if (m_pSession == nullptr || !ReadShared(m_bOpening) || m_pSession->m_nOpening != opening) return 0;
    InterlockedExchange(&m_bOpening, 0);
    return FinishOpen(ReadShared(m_pSession->m_bDeviceOpened) != 0);
}

int CSerialPort::FinishOpen(bool opened)
{
    CPortSession& s = *m_pSession;
    if (!opened) {
        m_openFailure = s.m_pDevice->Failure();
        m_dwOpenFailureCode = s.m_pDevice->FailureCode();
        const LineFailure failure = m_openFailure;
        Close();
        m_openFailure = failure;
        if (failure == LineFailure::Refused) return -2;
        return failure == LineFailure::NoResources ? -4 : -1;
    }
    m_hComm = s.m_pDevice->Handle();

    InterlockedExchange(&m_bOpen, 1);
    RestartIdleCount();
    // Every append to the transmit queue, by QueueRecord or directly, wakes the transmit thread.
    m_txQueue.SetAppendEvent(s.m_hQueuedEvent);
    // The workers start only once the device is open, so a port that cannot be opened
    // never starts a thread.
    if (!StartThread(CPortSession::kTransmitThread, TransmitThreadProc) ||
        !StartThread(CPortSession::kTimeoutThread, TimeoutThreadProc)) {
        Close();
        m_openFailure = LineFailure::NoResources;
        return -4;
    }
    m_pTxThread = s.m_hThreads[CPortSession::kTransmitThread];
    m_pTimeoutThread = s.m_hThreads[CPortSession::kTimeoutThread];
    if (!StartThread(CPortSession::kEventThread, EventThreadProc)) {
        Close();
        m_openFailure = LineFailure::NoResources;
        return -3;
    }
    m_hEventThread = s.m_hThreads[CPortSession::kEventThread];
    return 1;
}

void CSerialPort::StopThreads()
{
    CPortSession& s = *m_pSession;
    const DWORD self = GetCurrentThreadId();
    for (int i = 0; i < CPortSession::kThreadCount; ++i) {
        HANDLE h = s.m_hThreads[i];
        // A worker that closes the port itself (from the idle callback) cannot wait for
        // itself; it sees the stop flag as soon as it is back in its loop.
        // Nor is the opening thread: a device's Open may take seconds.
        if (h == nullptr || i == CPortSession::kOpenThread || GetThreadId(h) == self) continue;
        for (;;) {
            DWORD w = WaitForSingleObject(h, 10);
            if (w != WAIT_TIMEOUT) break; // ended (or the handle is unusable)
            // The thread waits for this very thread to handle its notification; it ends
            // by itself once that returns, without touching the port.
            if (s.SendTarget(CPortSession::Thread(i)) == self) break;
        }
    }
}

void CSerialPort::Close()
{
    InterlockedExchange(&m_bOpen, 0);
    InterlockedExchange(&m_bOpening, 0);
    m_openFailure = LineFailure::None;
    m_dwOpenFailureCode = 0;
    if (m_pSession != nullptr) {
        CPortSession& s = *m_pSession;
        // A device still being opened is the opening thread's to close.
        const bool opening = s.RequestStop();
        const bool opened = !opening && ReadShared(s.m_bDeviceOpened) != 0;
        if (opened) s.m_pDevice->ReleaseWait();
        StopThreads();
        m_txQueue.SetAppendEvent(nullptr);
        if (opened) s.m_pDevice->Close();
    }
    m_hComm = INVALID_HANDLE_VALUE;
    m_txQueue.Clear();
    m_rxBuffer.Clear();

    m_hReleaseEvent = nullptr;
    m_hArmEvent = nullptr;
    m_hReplyEvent = nullptr;
    m_ovRead.hEvent = nullptr;
    m_ovWrite.hEvent = nullptr;
    m_pTxThread = nullptr;
    m_pTimeoutThread = nullptr;
    m_hEventThread = nullptr;
    if (m_pSession != nullptr) {
        m_pSession->Release();
        m_pSession = nullptr;
    }
}

void CSerialPort::RestartIdleCount()
{
    InterlockedExchange(&m_nIdleStartTick, LONG(GetTickCount()));
    InterlockedExchange(&m_nIdleElapsed, 0);
}

uint32_t CSerialPort::Write(const void* bytes, uint32_t length)
{
    RestartIdleCount();
    if (!ReadShared(m_bOpen) || bytes == nullptr || length == 0) return 0;
    CCriticalSectionLock lock(m_csTransmit);
    if (!ReadShared(m_bOpen) || m_pSession == nullptr) return 0;
    CPortSession& s = *m_pSession;
    const uint32_t written = s.m_pDevice->Write(static_cast<const uint8_t*>(bytes), length, m_ovWrite, s.m_hStop);
    RestartIdleCount();
    return written;
}

void CSerialPort::HoldLine(bool hold)
{
    CCriticalSectionLock lock(m_csIdle);
    InterlockedExchange(&m_bLineHeld, hold ? 1 : 0);
    RestartIdleCount();
    // The transmit thread sleeps without a due time while the callback is held: on the
    // release it takes up the count again.
    if (m_pSession != nullptr) SetEvent(m_pSession->m_hQueuedEvent);
}

uint32_t CSerialPort::QueueRecord(const void* record, uint32_t length)
{
    // Requests come from the owner thread, which also takes and releases the hold; the idle
    // callback, the transmit thread's, looks at the hold under m_csIdle before it runs.
    if (ReadShared(m_bLineHeld)) return 0;
    // The append wakes the transmit thread (the queue's append event).
    return m_txQueue.Append(length, record);
}

uint32_t CSerialPort::ReadAvailable(uint8_t* buffer)
{
    return ReadAvailableUpTo(buffer, kReadPortion);
}

uint32_t CSerialPort::ReadAvailableUpTo(uint8_t* buffer, uint32_t most)
{
    if (m_pSession == nullptr || buffer == nullptr || !ReadShared(m_bOpen)) return 0;
    CPortSession& s = *m_pSession;
    return s.m_pDevice->ReadWaiting(buffer, most, m_ovRead, s.m_hStop);
}

uint32_t CSerialPort::AppendReceived(const uint8_t* bytes, uint32_t count)
{
    CCriticalSectionLock hold(m_rxBuffer.Lock());
    const uint32_t appended = m_rxBuffer.Append(count, bytes);
    m_nRxTotal += appended;
    return appended;
}

uint64_t CSerialPort::ReceivedHeadPosition()
{
    CCriticalSectionLock hold(m_rxBuffer.Lock());
    const uint32_t count = m_rxBuffer.GetCount();
    // Bytes put into the buffer from outside (tests do) count as received at the start.
    return m_nRxTotal > count ? m_nRxTotal - count : 0;
}

bool CSerialPort::AcceptReply(uint32_t code, uint64_t position)
{
    CCriticalSectionLock hold(m_rxBuffer.Lock());
    // A frame that began before the record was written answers an earlier request.
    if (code == 0 || position < m_nRxAtWrite) return false;
    if (InterlockedCompareExchange(&m_nExpectedReply, 0, LONG(code)) != LONG(code)) return false;
    InterlockedExchange(&m_bReplied, 1);
    if (m_hReplyEvent != nullptr) SetEvent(m_hReplyEvent);
    return true;
}

// Accepts the awaited reply as soon as the received bytes hold it.
void CSerialPort::MatchArrivedReply()
{
    const ReplyFinder find = m_pfnFindReply;
    if (find == nullptr) return;
    CCriticalSectionLock hold(m_rxBuffer.Lock());
    const uint32_t code = uint32_t(ReadShared(m_nExpectedReply));
    const uint32_t count = m_rxBuffer.GetCount();
    if (code == 0 || count == 0) return;
    const uint64_t head = ReceivedHeadPosition();
    const uint64_t from = m_nRxAtWrite > head ? m_nRxAtWrite - head : 0;
    if (from < count && find(m_rxBuffer.GetHead(), count, uint32_t(from), code)) AcceptReply(code, m_nRxAtWrite);
}

// On the time-out thread, when the reply time-out has run out: while the event thread waits
// for the window, the bytes behind the ones it reported wait in the driver. They are taken
// into the receive buffer here (the event thread reports them when its notification returns)
// and looked at, so that the verdict rests on what reached the line in time.
void CSerialPort::CatchUpWithLine(CPortSession& s)
{
    for (DWORD waited = 0;; ++waited) {
        {
            CCriticalSectionLock line(s.m_csLine);
            if (s.m_bEventNotifying) TakeWaitingBytes(s);
            MatchArrivedReply();
            if (ReadShared(m_nExpectedReply) == 0 || s.m_bEventNotifying || !HoldsUntakenBytes(s)) return;
        }
        // The event thread is about to take bytes that reached the line in time (it is not
        // waiting for the window, or they would have been taken here): it needs a moment.
        if (waited >= kCatchUpGraceMs || s.WaitStop(1)) return;
    }
}

void CSerialPort::TakeWaitingBytes(CPortSession& s)
{
    OVERLAPPED ov{};
    ov.hEvent = s.m_hCatchUpEvent;
    uint8_t portion[kReadPortion];
    uint32_t got;
    do {
        got = s.m_pDevice->ReadWaiting(portion, kReadPortion, ov, s.m_hStop);
        if (got != 0 && AppendReceived(portion, got) == 0) break;
        if (got != 0) s.m_bCaughtUp = true;
    } while (got == kReadPortion && !s.IsStopping());
}

void CSerialPort::TakeArrivedBytes()
{
    if (m_pSession == nullptr || !ReadShared(m_bOpen)) return;
    CPortSession& s = *m_pSession;
    CCriticalSectionLock line(s.m_csLine);
    if (!s.m_bEventNotifying || s.IsStopping()) return;
    TakeWaitingBytes(s);
    MatchArrivedReply();
}

// Under the line lock, while the event thread is not inside its notification: whether bytes
// wait in the driver, or in the event thread's completed one-byte read, that the receive
// buffer does not hold yet.
bool CSerialPort::HoldsUntakenBytes(CPortSession& s)
{
    if (s.m_bByteReadIssued && s.m_pDevice->ReadHoldsByte(m_ovRead)) return true;
    return s.m_pDevice->Waiting() != 0;
}

// Sends RWM_SERIALPORT__RXDATA and waits until the window has handled it. Sets caughtUp when
// the time-out thread took bytes from the driver meanwhile: they need a notification of their
// own. Returns false when the thread must end without touching the port again.
bool CSerialPort::NotifyRxData(CPortSession& s, bool& caughtUp)
{
    caughtUp = false;
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr) return true;
    const UINT msg = m_nMsgRxData;
    const WPARAM wp = WPARAM(m_nPort);
    const LPARAM lp = LPARAM(m_rxBuffer.GetCount());
    {
        // Before any call into the window system: a window thread that is held up may keep
        // this thread waiting already there (under Wine, in the window system's own lock).
        CCriticalSectionLock line(s.m_csLine);
        s.m_bEventNotifying = true;
    }
    if (!s.BeginSend(CPortSession::kEventThread, hWnd)) return false;
    SendMessageW(hWnd, msg, wp, lp);
    if (!s.EndSend(CPortSession::kEventThread)) return false; // Close ran meanwhile
    CCriticalSectionLock line(s.m_csLine);
    s.m_bEventNotifying = false;
    caughtUp = s.m_bCaughtUp;
    s.m_bCaughtUp = false;
    return true;
}

// The device calls it right before the event thread's one-byte read; the flag is cleared with
// the append of the byte, under the same lock, so the byte is never in the thread's hands alone.
void CSerialPort::MarkByteRead(void* session, bool issued)
{
    CPortSession& s = *static_cast<CPortSession*>(session);
    CCriticalSectionLock line(s.m_csLine);
    s.m_bByteReadIssued = issued;
}

DWORD WINAPI CSerialPort::EventThreadProc(void* session)
{
    CPortSession* s = static_cast<CPortSession*>(session);
    s->m_pPort->RunEventThread(*s);
    s->Release();
    return 0;
}

DWORD WINAPI CSerialPort::TransmitThreadProc(void* session)
{
    CPortSession* s = static_cast<CPortSession*>(session);
    s->m_pPort->RunTransmitThread(*s);
    s->Release();
    return 0;
}

DWORD WINAPI CSerialPort::TimeoutThreadProc(void* session)
{
    CPortSession* s = static_cast<CPortSession*>(session);
    s->m_pPort->RunTimeoutThread(*s);
    s->Release();
    return 0;
}

// Reads what is waiting in portions of at most 1024 bytes, each appended and reported on
// its own. Bytes already queued raise no further event, so the thread reads on until the
// device holds nothing. With heldUnreported, the buffer already holds a byte not
// yet reported (the one a read wait took), which is reported even if nothing follows it
// and counts towards the first portion. Returns false when the thread must end at once.
bool CSerialPort::ReadPortions(CPortSession& s, bool heldUnreported)
{
    uint8_t portion[kReadPortion];
    while (!s.IsStopping()) {
        {
            // Bytes are never in this thread's hands alone while the time-out thread looks.
            CCriticalSectionLock line(s.m_csLine);
            const uint32_t got = ReadAvailableUpTo(portion, heldUnreported ? kReadPortion - 1 : kReadPortion);
            if (got == 0 && !heldUnreported) return true;
            if (got != 0 && AppendReceived(portion, got) == 0) return true; // no memory: the bytes are lost
            MatchArrivedReply();
        }
        if (!NotifyRxData(s, heldUnreported)) return false;
    }
    return false;
}

void CSerialPort::RunEventThread(CPortSession& s)
{
    CLineDevice& device = *s.m_pDevice;
    while (!s.IsStopping()) {
        uint8_t byte = 0;
        const ArrivalWait wait = device.WaitForArrival(m_ovRead, s.m_hStop, byte, &MarkByteRead, &s);
        {
            CCriticalSectionLock line(s.m_csLine);
            s.m_bByteReadIssued = false;
            if (wait == ArrivalWait::OneByte && AppendReceived(&byte, 1) == 0) continue; // no memory: lost
        }
        switch (wait) {
        case ArrivalWait::Stop:
            return;
        case ArrivalWait::Lost:
            // A line that is gone for good answers nothing more: it is reported at once as the
            // time-out of whatever is awaited (nothing, 0, while the link is idle), rather than
            // at the next request's.
            if (!s.IsStopping() && m_hWnd != nullptr)
                PostMessageW(m_hWnd, m_nMsgRxTimeout, WPARAM(m_nPort), LPARAM(ReadShared(m_nExpectedReply)));
            return;
        case ArrivalWait::Nothing:
            break;
        case ArrivalWait::OneByte:
            if (!ReadPortions(s, true)) return;
            break;
        case ArrivalWait::Bytes:
            if (!ReadPortions(s)) return;
            break;
        }
    }
}

// Sends the head record of the transmit queue and waits until it is answered, timed out
// or (without reply time-out) 100 ms have passed. Returns false when stopping.
bool CSerialPort::SendTransmitRecord(CPortSession& s)
{
    std::vector<uint8_t> record;
    TransmitRecordHeader header{};
    {
        CCriticalSectionLock lock(m_txQueue.Lock());
        uint32_t count = m_txQueue.GetCount();
        const uint8_t* head = m_txQueue.GetHead();
        if (head == nullptr || count <= kRecordHeaderSize) return true;
        memcpy(&header, head, kRecordHeaderSize);
        // Still being appended: left alone until all its bytes are queued.
        if (uint64_t(count) < uint64_t(header.length) + kRecordHeaderSize) return true;
        record.assign(head + kRecordHeaderSize, head + kRecordHeaderSize + header.length);
    }

    const DWORD ownBaud = m_dwBaudRate;
    const uint8_t ownByteSize = m_nByteSize, ownStopBits = m_nStopBits, ownParity = m_nParity;
    bool switched = false;
    {
        CCriticalSectionLock lock(m_csTransmit);
        InterlockedExchange(&m_dwReplyTimeout, LONG(header.replyTimeout));
        if (header.baudRate != 0 && (header.baudRate != ownBaud || header.byteSize != ownByteSize ||
                                     header.stopBits != ownStopBits || header.parity != ownParity)) {
            m_dwBaudRate = header.baudRate;
            m_nByteSize = header.byteSize;
            m_nStopBits = header.stopBits;
            m_nParity = header.parity;
            ApplyLineSettings();
            switched = true;
        }
        InterlockedExchange(&m_bReplied, 0);
        ResetEvent(s.m_hReplyEvent);
        ResetEvent(s.m_hReleaseEvent);
        {
            // The awaited code and the point in the received stream after which its reply
            // can begin change together, and only after the last record's answer was cleared.
            CCriticalSectionLock hold(m_rxBuffer.Lock());
            InterlockedExchange(&m_nExpectedReply, LONG(header.expectedReply));
            m_nRxAtWrite = m_nRxTotal;
        }
        if (!record.empty()) Write(record.data(), uint32_t(record.size()));
        InterlockedExchange(&s.m_nWriteTick, LONG(GetTickCount()));
        if (header.replyTimeout != 0) SetEvent(s.m_hArmEvent);
    }

    HANDLE waits[2] = {s.m_hReleaseEvent, s.m_hStop};
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, header.replyTimeout != 0 ? INFINITE : kNoReplyWait);
    bool stopping = w == WAIT_OBJECT_0 + 1 || s.IsStopping();
    if (!stopping && (ReadShared(m_bReplied) || header.replyTimeout == 0))
        m_txQueue.Remove(kRecordHeaderSize + header.length);
    if (switched) {
        CCriticalSectionLock lock(m_csTransmit);
        m_dwBaudRate = ownBaud;
        m_nByteSize = ownByteSize;
        m_nStopBits = ownStopBits;
        m_nParity = ownParity;
        ApplyLineSettings();
    }
    return !stopping;
}

// Waits on its events rather than polling: a queued record, the stop, a change of the idle
// hold, or the keep-alive's own due time (m_nIdlePeriod after the last write or the last idle
// call) wake it. While nothing is queued and the idle callback is held or unset it sleeps
// until one of the events comes.
void CSerialPort::RunTransmitThread(CPortSession& s)
{
    while (!s.IsStopping()) {
        // A zero or negative period would make the thread spin.
        const DWORD period = m_nTxPeriod > 0 ? DWORD(m_nTxPeriod) : 1;
        DWORD wait = period;
        const uint32_t queued = m_txQueue.GetCount();
        if (queued <= kRecordHeaderSize) {
            wait = INFINITE;
            IdleCallback idle = m_pfnIdle;
            CCriticalSectionLock lock(m_csIdle);
            if (idle != nullptr && !ReadShared(m_bLineHeld)) {
                const DWORD elapsed = GetTickCount() - DWORD(ReadShared(m_nIdleStartTick));
                InterlockedExchange(&m_nIdleElapsed, LONG(elapsed));
                if (elapsed >= m_nIdlePeriod) {
                    RestartIdleCount();
                    if (s.IsStopping()) return;
                    idle();
                    wait = m_nIdlePeriod;
                } else {
                    wait = m_nIdlePeriod - elapsed;
                }
            }
        } else if (!SendTransmitRecord(s)) {
            return;
        }
        // A record queued meanwhile ends the pause: requests never wait for the period.
        if (s.WaitStopOrQueued(wait)) return;
    }
}

void CSerialPort::RunTimeoutThread(CPortSession& s)
{
    while (!s.IsStopping()) {
        // The stop event is among the waits, so nothing needs looking at until one comes.
        HANDLE arm[2] = {s.m_hArmEvent, s.m_hStop};
        DWORD w = WaitForMultipleObjects(2, arm, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0) return;
        ResetEvent(s.m_hArmEvent);

        // The reply time-out counts from the write of the record.
        const DWORD timeout = DWORD(ReadShared(m_dwReplyTimeout));
        const DWORD sinceWrite = GetTickCount() - DWORD(ReadShared(s.m_nWriteTick));
        const DWORD remaining = sinceWrite < timeout ? timeout - sinceWrite : 0;
        HANDLE reply[2] = {s.m_hReplyEvent, s.m_hStop};
        w = WaitForMultipleObjects(2, reply, FALSE, remaining);
        if (w == WAIT_OBJECT_0 + 1 || s.IsStopping()) return;
        if (w == WAIT_TIMEOUT) {
            // The receive side clears the expected code before it sets the reply event, and
            // the bytes that reached the line are looked at first, so a reply that came in
            // time is never reported here.
            CatchUpWithLine(s);
            const LONG code = ReadShared(m_nExpectedReply);
            HWND hWnd = m_hWnd;
            if (code != 0 && hWnd != nullptr) {
                const UINT msg = m_nMsgRxTimeout;
                const WPARAM wp = WPARAM(m_nPort);
                if (!s.BeginSend(CPortSession::kTimeoutThread, hWnd)) return;
                SendMessageW(hWnd, msg, wp, LPARAM(code));
                if (!s.EndSend(CPortSession::kTimeoutThread)) return; // the handler closed the port
            }
        }
        SetEvent(s.m_hReleaseEvent);
        if (s.WaitStop(kAfterReplyPause)) return;
    }
}
