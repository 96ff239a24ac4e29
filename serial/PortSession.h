#pragma once
// CPortSession: what one opening of a CSerialPort shares with its three threads.
//
// The session outlives the port object whenever a thread is still blocked in its
// synchronous notification to the window after Close has returned: such a thread holds a
// reference, and once the window has handled the notification it sees the stop flag,
// touches nothing of the port any more, drops its reference and ends. The last reference
// (the port's own, or a late thread's) deletes the session and closes its handles, so
// every event stays valid for as long as any thread of the opening may wait on it.
#include "base/CriticalSection.h"
#include "base/ScopedHandle.h"
#include "serial/LineDevice.h"
#include <windows.h>
#include <memory>

class CSerialPort;

class CPortSession {
public:
    enum Thread {
        kEventThread,
        kTransmitThread,
        kTimeoutThread,
        kOpenThread, // opens the device off the window's thread; never waited for
        kThreadCount
    };

    CPortSession(CSerialPort* port, std::unique_ptr<CLineDevice> device);
    virtual ~CPortSession();
    CPortSession(const CPortSession&) = delete;
    CPortSession& operator=(const CPortSession&) = delete;

    // Creates the stop event and the events of the opening; false when one is refused.
    bool CreateEvents();

    void AddRef();
    void Release(); // deletes the session at the last reference

    // Raised once by Close; every wait of the threads includes m_hStop. True when the device
    // is still being opened by the opening thread: it is then that thread's to close.
    bool RequestStop();
    // The opening thread, once the device's Open returned: true when it is to be used, false
    // when Close came meanwhile (the thread then closes the device itself).
    bool EndOpening(bool opened);
    // Before the opening thread starts.
    void BeginOpening();
    bool IsStopping() const;
    // Waits for ms or until stop is requested; true when stopping.
    bool WaitStop(DWORD ms) const;
    // The same, but also ends early when a record is queued.
    bool WaitStopOrQueued(DWORD ms) const;

    // A thread calls BeginSend right before its synchronous notification and EndSend
    // right after it. BeginSend returns false (send nothing) when stopping; EndSend
    // returns false when the thread must end without touching the port again.
    bool BeginSend(Thread thread, HWND hWnd);
    bool EndSend(Thread thread);
    // The id of the thread whose window the given worker is sending to, 0 when none.
    DWORD SendTarget(Thread thread) const;

    // The line lock. The event thread is the driver's only reader, except while it waits in
    // its notification to the window: then the time-out thread may read what the driver
    // holds, so that a reply that came in time is seen however long the window is busy, and
    // so may the window's thread while it handles that notification (TakeArrivedBytes).
    // The event thread holds it from each read to the append of what it read, so bytes are
    // never in its hands alone when the time-out thread looks; the flags below are read and
    // written under it.
    CCriticalSection m_csLine;
    bool m_bEventNotifying = false; // the event thread is inside its notification
    bool m_bCaughtUp = false;       // the time-out thread appended bytes meanwhile
    bool m_bByteReadIssued = false; // the event thread waits with a one-byte read

    CSerialPort* const m_pPort;    // valid until Close returns; see EndSend
    // The line. Owned by the session, so that an opening thread still inside the device's Open
    // when Close returns (a Bluetooth port may take seconds) can finish and close it.
    const std::unique_ptr<CLineDevice> m_pDevice;
    // What the opening thread needs, set before it starts; it touches nothing of the port.
    LineSettings m_openSettings;
    HWND m_hOpenNotify = nullptr;
    WPARAM m_nOpenId = 0;
    LPARAM m_nOpening = 0; // this opening's number, the lParam of RWM_SERIALPORT__OPENED
    volatile LONG m_bDeviceOpened = 0;
    CScopedHandle m_hStop;         // manual-reset, set by RequestStop
    CScopedHandle m_hReleaseEvent; // time-out thread releases the transmit thread
    CScopedHandle m_hArmEvent;     // transmit thread arms the time-out thread
    CScopedHandle m_hReplyEvent;   // the window's thread on the expected reply
    CScopedHandle m_hReadEvent;    // event of m_ovRead (event thread)
    CScopedHandle m_hWriteEvent;   // event of m_ovWrite (under m_csTransmit)
    CScopedHandle m_hCatchUpEvent; // event of the reads under m_csLine of the time-out and window's threads
    CScopedHandle m_hQueuedEvent;  // auto-reset: a record was queued (wakes the transmit thread)
    CScopedHandle m_hThreads[kThreadCount];
    volatile LONG m_nWriteTick = 0; // transmit thread, before it arms; time-out thread reads

private:
    volatile LONG m_nRefs = 1; // the port's own reference
    volatile LONG m_bStop = 0;
    volatile LONG m_nSendTarget[kThreadCount] = {};
    CCriticalSection m_csOpening; // over m_bOpening and the stop request
    bool m_bOpening = false;      // the opening thread is inside the device's Open
};
