#include "serial/ComDevice.h"
#include <cstdio>

namespace {

constexpr DWORD kDriverQueueSize = 512; // driver queues, each way
constexpr DWORD kAfterEventPause = 1;
// WaitCommEvent may complete with an empty mask (always, on Wine's pseudo terminals); the
// event thread then tries waiting for the next byte with a read instead, and pauses this
// long where the driver will not hold that read, so that it never spins on such waits.
constexpr DWORD kEmptyMaskPause = 10;

LineFailure FailureOfCreate(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return LineFailure::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
        return LineFailure::Missing;
    default:
        return LineFailure::Refused;
    }
}

} // namespace

volatile LONG CComDevice::s_bWaitWithReads = 0;

CComDevice::CComDevice(int port, TimeoutSetter timeouts) : m_nPort(port), m_pfnSetTimeouts(timeouts) {}

CComDevice::~CComDevice()
{
    Close();
}

void CComDevice::DeviceName(int port, wchar_t* out, size_t outChars)
{
    if (out == nullptr || outChars == 0) return;
    // Names from COM10 on exist only in the device namespace.
    if (port >= 1 && port <= 9)
        swprintf(out, outChars, L"COM%d:", port);
    else
        swprintf(out, outChars, L"\\\\.\\COM%d", port);
    out[outChars - 1] = L'\0'; // a name cut short by a small buffer still ends
}

bool CComDevice::Open(const LineSettings& settings, HANDLE)
{
    m_failure = LineFailure::None;
    m_dwFailureCode = 0;
    m_hCommEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hCommEvent.IsValid()) {
        m_failure = LineFailure::NoResources;
        m_dwFailureCode = GetLastError();
        return false;
    }
    wchar_t name[32];
    DeviceName(m_nPort, name, 32);
    m_hComm.Reset(
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (m_hComm == INVALID_HANDLE_VALUE) {
        m_dwFailureCode = GetLastError();
        m_failure = FailureOfCreate(m_dwFailureCode);
        return false;
    }

    // The next three only tune the driver; the line works without them.
    SetCommMask(m_hComm, EV_RXCHAR | EV_TXEMPTY);
    SetupComm(m_hComm, kDriverQueueSize, kDriverQueueSize);
    PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

    // A read returns at once with what is waiting; a write may take 19200 / baud ms per
    // byte (2 ms at 9600 baud) before it gives up. Without these the driver's own time-outs
    // stay, under which a read may wait for bytes that never come and hold the event thread,
    // so a port that refuses them is refused like one that refuses its line settings.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = settings.baudRate != 0 ? 19200 / settings.baudRate : 0;
    if (!m_pfnSetTimeouts || !m_pfnSetTimeouts(m_hComm, &timeouts) || !ApplyLineSettings(settings)) {
        m_dwFailureCode = GetLastError();
        m_failure = LineFailure::Refused;
        m_hComm.Close();
        return false;
    }
    m_bReadNext = false;
    m_bPauseNext = false;
    return true;
}

bool CComDevice::ApplyLineSettings(const LineSettings& settings)
{
    if (!CScopedHandle::IsValid(m_hComm) || settings.baudRate == 0) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_hComm, &dcb)) return false;
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.byteSize;
    dcb.Parity = settings.parity;
    dcb.StopBits = settings.stopBits;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    return SetCommState(m_hComm, &dcb) != FALSE;
}

bool CComDevice::WaitOverlapped(OVERLAPPED& ov, HANDLE stop, DWORD& transferred)
{
    HANDLE waits[2] = {ov.hEvent, stop};
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (w != WAIT_OBJECT_0) {
        // Stopping: the request must be finished before its OVERLAPPED is reused or freed.
        CancelIoEx(m_hComm, &ov);
    }
    for (;;) {
        if (GetOverlappedResult(m_hComm, &ov, &transferred, TRUE)) return w == WAIT_OBJECT_0;
        if (GetLastError() != ERROR_IO_INCOMPLETE) return false;
    }
}

uint32_t CComDevice::Waiting()
{
    DWORD errors = 0;
    COMSTAT stat{};
    if (!CScopedHandle::IsValid(m_hComm) || !ClearCommError(m_hComm, &errors, &stat)) return 0;
    return stat.cbInQue;
}

uint32_t CComDevice::ReadWaiting(uint8_t* buffer, uint32_t most, OVERLAPPED& ov, HANDLE stop)
{
    if (buffer == nullptr) return 0;
    const uint32_t waiting = Waiting();
    if (waiting == 0) return 0;
    DWORD wanted = waiting < most ? waiting : most;
    DWORD got = 0;
    if (ReadFile(m_hComm, buffer, wanted, nullptr, &ov)) {
        if (!GetOverlappedResult(m_hComm, &ov, &got, FALSE)) got = 0;
        return got;
    }
    if (GetLastError() == ERROR_IO_PENDING && WaitOverlapped(ov, stop, got)) return got;
    DWORD errors = 0;
    ClearCommError(m_hComm, &errors, nullptr);
    return 0;
}

uint32_t CComDevice::Write(const uint8_t* bytes, uint32_t length, OVERLAPPED& ov, HANDLE stop)
{
    if (!CScopedHandle::IsValid(m_hComm)) return 0;
    DWORD written = 0;
    if (WriteFile(m_hComm, bytes, length, nullptr, &ov)) {
        if (!GetOverlappedResult(m_hComm, &ov, &written, FALSE)) written = 0;
    } else if (!(GetLastError() == ERROR_IO_PENDING && WaitOverlapped(ov, stop, written))) {
        DWORD errors = 0;
        ClearCommError(m_hComm, &errors, nullptr);
    }
    return written;
}

ArrivalWait CComDevice::Pause(HANDLE stop, DWORD ms)
{
    return WaitForSingleObject(stop, ms) == WAIT_OBJECT_0 ? ArrivalWait::Stop : ArrivalWait::Nothing;
}

// Waits for the next byte with a one-byte read. Where the driver holds such a read until a
// byte comes, the ports of the process wait that way from then on; a read that comes back
// without a byte sends them back to event waits, after the pause of an empty event, so a
// driver that returns reads at once is never polled in a spin.
ArrivalWait CComDevice::WaitWithRead(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued,
                                     void* context)
{
    DWORD got = 0;
    if (readIssued != nullptr) readIssued(context, true);
    if (ReadFile(m_hComm, &byte, 1, nullptr, &ov)) {
        if (!GetOverlappedResult(m_hComm, &ov, &got, FALSE)) got = 0;
    } else if (GetLastError() != ERROR_IO_PENDING) {
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return ArrivalWait::Stop;
    } else {
        InterlockedExchange(&s_bWaitWithReads, 1);
        if (!WaitOverlapped(ov, stop, got))
            return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0 ? ArrivalWait::Stop : Pause(stop, kEmptyMaskPause);
    }
    if (got != 0) return ArrivalWait::OneByte;
    InterlockedExchange(&s_bWaitWithReads, 0);
    return Pause(stop, kEmptyMaskPause);
}

ArrivalWait CComDevice::WaitForArrival(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued,
                                       void* context)
{
    if (m_bPauseNext) {
        m_bPauseNext = false;
        // An empty transmit buffer needs nothing; the moment keeps the waits from running close.
        if (Pause(stop, kAfterEventPause) == ArrivalWait::Stop) return ArrivalWait::Stop;
    }
    if (m_bReadNext || InterlockedCompareExchange(&s_bWaitWithReads, 0, 0)) {
        m_bReadNext = false;
        return WaitWithRead(ov, stop, byte, readIssued, context);
    }
    OVERLAPPED event{};
    event.hEvent = m_hCommEvent;
    DWORD mask = 0;
    if (!WaitCommEvent(m_hComm, &mask, &event)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            // A driver that refuses event waits is read after a pause instead.
            DWORD errors = 0;
            ClearCommError(m_hComm, &errors, nullptr);
            return Pause(stop, kEmptyMaskPause) == ArrivalWait::Stop ? ArrivalWait::Stop : ArrivalWait::Bytes;
        }
        DWORD transferred = 0;
        HANDLE waits[2] = {event.hEvent, stop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            // The wait was issued by this thread: cancel it and let it finish before the
            // OVERLAPPED on this stack goes away.
            CancelIo(m_hComm);
            GetOverlappedResult(m_hComm, &event, &transferred, TRUE);
            return ArrivalWait::Stop;
        }
        if (!GetOverlappedResult(m_hComm, &event, &transferred, FALSE)) mask = 0;
    }
    if (mask & EV_RXCHAR) {
        m_bPauseNext = true;
        return ArrivalWait::Bytes;
    }
    if (mask == 0) {
        // A wait that ended without an event (Wine's on a pseudo terminal do): bytes may
        // wait; then the next byte is waited for with a read.
        m_bReadNext = true;
        return ArrivalWait::Bytes;
    }
    m_bPauseNext = true;
    return ArrivalWait::Nothing;
}

bool CComDevice::ReadHoldsByte(OVERLAPPED& ov)
{
    return HasOverlappedIoCompleted(&ov);
}

void CComDevice::ReleaseWait()
{
    // Releases a pending WaitCommEvent, as the stop event does.
    if (CScopedHandle::IsValid(m_hComm)) SetCommMask(m_hComm, 0);
}

void CComDevice::Close()
{
    if (CScopedHandle::IsValid(m_hComm)) {
        // Fails on a pseudo terminal; the result does not matter at close.
        EscapeCommFunction(m_hComm, CLRDTR);
        PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }
    m_hComm.Close();
}
