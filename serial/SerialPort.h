#pragma once
// CSerialPort: one line to the controller - a COM port or a network connection to a serial
// server, the device under it (serial/LineDevice.h) - with three threads of its own.
//
// Opening: Open opens the device on the calling thread. OpenInBackground opens it on a thread
// of its own and returns at once, so that a port that takes seconds to open (a Bluetooth port,
// a network address that does not answer) never holds the window's thread; the opening thread
// touches nothing of the port object and posts RWM_SERIALPORT__OPENED to the window, whose
// handler calls CompleteOpen, which starts the three threads as Open does. Close does not wait
// for the opening thread: it ends once the device's Open returns, closing the device itself.
//
// Threads and who owns what:
//  - The window's thread (the "owner thread") calls Open, Close, Write and appends to
//    m_txQueue; it handles the two notifications and works on m_rxBuffer meanwhile (taking
//    in what else reached the driver while the event thread waited for it).
//  - The event thread waits for serial events, reads arriving bytes into m_rxBuffer in
//    portions of at most 1024 and sends RWM_SERIALPORT__RXDATA to m_hWnd after each,
//    waiting until the window has handled it. Bytes already waiting raise no new
//    event, so it reads on until the device holds nothing. A COM port's driver may only
//    hold a read, not an event wait: the device then waits with one-byte reads.
//  - The transmit thread sends one queued transmit record at a time and calls m_pfnIdle
//    after m_nIdlePeriod ms without transmission. It waits on its events and on the idle
//    call's due time; it polls (every m_nTxPeriod ms) only while a record is in the queue.
//  - The time-out thread supervises the reply of the record in flight and sends
//    RWM_SERIALPORT__RXTIMEOUT to m_hWnd, waiting until the window has handled it. A line
//    that is gone for good (a network connection the server closed) is posted as one at once
//    by the event thread, with the awaited code (0 while nothing is awaited), and the event
//    thread ends.
//
// Replies are recognised on the line, not by the window: after every append the event
// thread asks the frame layer's m_pfnFindReply whether the bytes now hold the awaited reply,
// and accepts it at once (AcceptReply). While the event thread waits for a busy window, the
// bytes behind the one it reported stay in the driver; when the reply time-out runs out then,
// the time-out thread first takes those bytes into m_rxBuffer itself and looks again. So a
// reply that arrived in time is never reported as a time-out, however long the window's
// thread is busy; the window handles the bytes when it is free (the event thread tells it of
// the bytes the time-out thread took).
//
// Teardown: each opening has its own CPortSession (events, stop flag, reference count)
// that its three threads share (serial/PortSession.h). Close raises the session's stop
// flag and stop event, which every wait of the threads includes, and waits for each
// thread to end - except for a thread that is blocked inside its synchronous
// notification to a window of the very thread that runs Close (the handler of
// RWM_SERIALPORT__RXTIMEOUT calls Close, and Close may come while the event thread's
// RWM_SERIALPORT__RXDATA is waiting to be handled). Waiting for that thread would
// deadlock, so Close leaves it: when its notification returns it sees the stop flag,
// touches nothing of this object any more, drops its session reference and ends. The
// session's handles are closed by whoever drops the last reference. A worker that calls
// Close itself (from the idle callback) is not waited for either; it ends once back in
// its loop.
// Consequence for the window: a notification that was already on its way when Close ran
// is still delivered after Close; its handler must not assume the port is open.
//
// Locks, in the only order in which one is taken inside another: the session's line lock
// (time-out thread), m_csTransmit (transmit thread), then a buffer's own lock.
//
// The events m_hReleaseEvent, m_hArmEvent, m_hReplyEvent and the overlapped events are
// the current session's (not owned by the port); they are null while the port is closed.

#include "base/CriticalSection.h"
#include "base/ScopedHandle.h"
#include "serial/LineDevice.h"
#include "serial/SafeBuffer.h"
#include <windows.h>
#include <cstdint>
#include <memory>

class CPortSession;

// Header of one transmit record; the bytes to send follow it in the queue.
#pragma pack(push, 1)
struct TransmitRecordHeader {
    uint32_t baudRate; // 0: the port's own line settings
    uint8_t byteSize;
    uint8_t stopBits; // 0 one, 1 one and a half, 2 two
    uint8_t parity;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t pad;
    uint32_t length;        // bytes to send after the header
    uint32_t replyTimeout;  // ms; 0: the record expects no reply
    uint32_t expectedReply; // reply code that answers the record
};
#pragma pack(pop)
static_assert(sizeof(TransmitRecordHeader) == 20, "transmit record header is 20 bytes");

class CSerialPort {
public:
    typedef void (*IdleCallback)();
    // Whether count received bytes, cut from their first byte on, hold a complete reply with
    // this code that begins at offset `from` or later. It runs on the event and time-out
    // threads under the receive buffer's lock, so it only looks at the bytes.
    typedef bool (*ReplyFinder)(const uint8_t* bytes, uint32_t count, uint32_t from, uint32_t code);
    typedef BOOL(WINAPI* TimeoutSetter)(HANDLE device, LPCOMMTIMEOUTS timeouts);

    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens COM port m_nPort at the line settings below. 1 open; -1 device not opened; -2 line
    // settings or time-outs refused (reads rely on returning at once with what is waiting); -3
    // event thread not started; -4 an event or a worker thread not created. Failure leaves it
    // closed, with the reason in OpenFailure. The threads start only after the device is open
    // and set up, so a port that cannot be opened starts none.
    int Open(HWND hWnd);
    // The same on the given device.
    int Open(HWND hWnd, std::unique_ptr<CLineDevice> device);
    // Begins an opening of the device off the calling thread (see the class comment): 1 when it
    // began (the result then comes as RWM_SERIALPORT__OPENED), -4 when its thread or an event
    // could not be made. m_nPort is the id that the port's messages carry.
    int OpenInBackground(HWND hWnd, std::unique_ptr<CLineDevice> device);
    // On the owner thread, for RWM_SERIALPORT__OPENED with its lParam: completes the opening
    // as Open does and returns Open's result; 0 for a message of another opening (one that was
    // closed meanwhile), which is to be ignored.
    int CompleteOpen(LPARAM opening);
    bool Opening() const { return m_bOpening != 0; }
    // Why the last opening failed.
    LineFailure OpenFailure() const { return m_openFailure; }
    DWORD OpenFailureCode() const { return m_dwOpenFailureCode; }
    void Close();
    // Writes at once, outside the transmit queue; the count written, 0 when closed. The idle
    // count starts again when the write starts and when it ends, so a long write (a large
    // boot loader block lasts seconds on the line) never lets the idle callback fire.
    uint32_t Write(const void* bytes, uint32_t length);
    // While held, the line belongs to the holder's own writes (the firmware upload speaks to
    // the boot loader, which reads every byte on the line as block data): the idle callback
    // is not called and QueueRecord takes no record. Records queued before the hold still go
    // out. When HoldLine(true) returns, no idle call is running either; on release the idle
    // count starts again. Any thread.
    void HoldLine(bool hold);
    bool LineHeld() const { return m_bLineHeld != 0; }
    // Appends one whole transmit record (header and bytes to send) to m_txQueue in one
    // append, and wakes the transmit thread so that it goes out at once rather than at the
    // next turn of its period. The count appended, 0 when the queue refused it or the line is
    // held. Owner or transmit thread.
    uint32_t QueueRecord(const void* record, uint32_t length);
    uint32_t ReadAvailable(uint8_t* buffer); // buffer of 1024 bytes
    // Applies the line settings below to the open device.
    BOOL ApplyLineSettings();
    // A reply with this code that began at `position` of the received stream (see
    // ReceivedHeadPosition) has come. When it answers the record in flight (its code is the
    // awaited one and it began after the record was written), the awaited code is cleared
    // first, then m_bReplied and m_hReplyEvent are set, so the time-out thread, which reports
    // only while the code is not 0, never reports it; true then. Any thread.
    bool AcceptReply(uint32_t code, uint64_t position);
    // Where the first byte of m_rxBuffer lies in the stream received since Open. Hold the
    // buffer's lock across this and the look at the bytes.
    uint64_t ReceivedHeadPosition();
    // Owner thread, while it handles RWM_SERIALPORT__RXDATA: takes into m_rxBuffer the bytes
    // that reached the driver while the event thread waited for the window, so that the
    // handler works on everything that has arrived (the event thread reports them again when
    // its notification returns). Without it a window that was busy while a reply arrived
    // would see its first byte only, and the rest one notification later, with its paints
    // dispatched in between.
    void TakeArrivedBytes();

    // Device name for a port number: "COM%d:" for 1 to 9, "\\.\COM%d" from 10 on.
    static void DeviceName(int port, wchar_t* out, size_t outChars);

    // Members as the design lists them; the comment says which thread writes each.
    // The three thread handles are the session's, for inspection only.
    HANDLE m_pTxThread = nullptr;      // owner thread
    HANDLE m_pTimeoutThread = nullptr; // owner thread
    // Set by the frame layer before Open; runs on the transmit thread, which Close waits
    // for, so it must not wait for the window's thread (queueing a request is fine).
    IdleCallback m_pfnIdle = nullptr;
    // Set by the frame layer before Open; without it replies are matched only by the window.
    ReplyFinder m_pfnFindReply = nullptr;
    // How Open sets a COM port's time-outs: SetCommTimeouts; a test puts one here that
    // refuses them. Before Open.
    TimeoutSetter m_pfnSetTimeouts = SetCommTimeouts;
    HANDLE m_hEventThread = nullptr; // owner thread
    OVERLAPPED m_ovRead{};           // event thread only (and its one-byte read)
    OVERLAPPED m_ovWrite{};          // under m_csTransmit
    int m_nPort = 1;                 // owner thread, before Open
    // Line settings: the owner thread sets them before Open; the transmit thread swaps
    // them for the one record that carries settings of its own, under m_csTransmit.
    DWORD m_dwBaudRate = 9600;
    uint8_t m_nByteSize = 8;
    uint8_t m_nStopBits = 0;
    uint8_t m_nParity = 0;
    CSafeBuffer m_rxBuffer;             // event thread appends; owner thread reads
    volatile LONG m_bReplied = 0;       // transmit thread clears per record; owner thread sets
    CSafeBuffer m_txQueue;              // owner and transmit thread append; transmit thread removes
    HANDLE m_hReleaseEvent = nullptr;   // time-out thread sets
    HANDLE m_hArmEvent = nullptr;       // transmit thread sets
    volatile LONG m_nExpectedReply = 0; // transmit thread sets; owner thread clears on a reply
    volatile LONG m_dwReplyTimeout = 0; // transmit thread sets; time-out thread reads
    HANDLE m_hReplyEvent = nullptr;     // owner thread sets on the expected reply
    CCriticalSection m_csTransmit;      // serialises every write to the device
    int m_nTxPeriod = 100;              // before Open
    DWORD m_nIdlePeriod = 0;            // before Open
    volatile LONG m_nIdleElapsed = 0;   // transmit thread counts when it wakes; every write resets
    volatile LONG m_nIdleStartTick = 0; // GetTickCount when the idle count last started
    volatile LONG m_bLineHeld = 0;      // under m_csIdle (HoldLine); the transmit thread reads
    UINT m_nMsgRxData;                  // RWM_SERIALPORT__RXDATA, set at construction
    UINT m_nMsgRxTimeout;               // RWM_SERIALPORT__RXTIMEOUT
    HWND m_hWnd = nullptr;              // owner thread, while closed (or by Open)
    // The open COM port's device handle, for inspection; INVALID_HANDLE_VALUE otherwise.
    HANDLE m_hComm = INVALID_HANDLE_VALUE; // owner thread
    volatile LONG m_bOpen = 0;          // owner thread; the event thread runs while set

private:
    static DWORD WINAPI EventThreadProc(void* session);
    static DWORD WINAPI TransmitThreadProc(void* session);
    static DWORD WINAPI TimeoutThreadProc(void* session);
    static DWORD WINAPI OpenThreadProc(void* session);
    static void MarkByteRead(void* session, bool issued);
    // A new session for an opening of the device; false (closed, -4) when its events fail.
    bool BeginSession(HWND hWnd, std::unique_ptr<CLineDevice> device);
    // Once the device's Open returned: starts the threads, or closes with the failure.
    int FinishOpen(bool opened);
    LineSettings CurrentLineSettings() const;
    void RunEventThread(CPortSession& s);
    void RunTransmitThread(CPortSession& s);
    void RunTimeoutThread(CPortSession& s);
    bool StartThread(int which, LPTHREAD_START_ROUTINE proc);
    void StopThreads();
    uint32_t ReadAvailableUpTo(uint8_t* buffer, uint32_t most);
    uint32_t AppendReceived(const uint8_t* bytes, uint32_t count);
    void MatchArrivedReply();
    // Under the line lock, while the event thread is inside its notification: reads what the
    // driver holds into m_rxBuffer.
    void TakeWaitingBytes(CPortSession& s);
    void CatchUpWithLine(CPortSession& s);
    bool HoldsUntakenBytes(CPortSession& s);
    bool NotifyRxData(CPortSession& s, bool& caughtUp);
    bool ReadPortions(CPortSession& s, bool heldUnreported = false);
    bool SendTransmitRecord(CPortSession& s);
    // The idle count starts again from now (a write, a hold or release, an idle call).
    void RestartIdleCount();

    CPortSession* m_pSession = nullptr; // owner thread; the current opening's session
    // Held by the transmit thread across the look at m_bLineHeld and the idle call, and by
    // HoldLine, so a hold never overlaps a keep-alive being queued. Taken on its own.
    CCriticalSection m_csIdle;
    // Under m_rxBuffer's lock: the bytes appended since Open, and their count when the record
    // in flight was written. Only bytes after that point can answer it; the head of the buffer
    // lies at m_nRxTotal - m_rxBuffer.GetCount(), whoever removed bytes from it.
    uint64_t m_nRxTotal = 0;
    uint64_t m_nRxAtWrite = 0;
    volatile LONG m_bOpening = 0; // owner thread: an opening thread runs for m_pSession
    LONG m_nOpenings = 0;         // owner thread: numbers the openings
    LineFailure m_openFailure = LineFailure::None;
    DWORD m_dwOpenFailureCode = 0;
};
