#pragma once
// CZEFOComm: the controller's request/reply link over one serial port, and the search
// for the port the controller is attached to.
//
// Threads:
//  - SendFrame runs on the window's thread (requests) and on the transmit thread (the
//    keep-alive); each transmit record goes into m_txQueue as one unit under the queue's
//    lock, so records from the two threads never interleave.
//  - PumpReceive runs on the window's thread while the event thread waits in its
//    synchronous RWM_SERIALPORT__RXDATA notification. It cuts verified replies out of
//    m_rxBuffer, hands each to the command layer (g_ZEFOFunc.DecodeReply), releases the
//    transmit thread when the awaited reply came, and posts RWM_ZEFOFUNC__RXDATA to m_hWnd.
//  - ScanStep and NextPort run on the window's thread only; so does the one process-wide
//    port list they walk.
#include "serial/SerialPort.h"
#include <windows.h>
#include <cstdint>

class CZEFOComm : public CSerialPort {
public:
    // Every request waits this long for its reply.
    static constexpr uint32_t kReplyTimeoutMs = 1000;
    // The one-shot timer that continues the search on the notification window; its id is
    // the id of the Connect/Disconnect button.
    static constexpr UINT_PTR kSearchTimerId = 1042;
    static constexpr UINT kSearchTimerMs = 500;

    CZEFOComm();
    virtual ~CZEFOComm();

    // Queues one frame with the reply code that answers it. 1 when queued, 0 when the port
    // is not open or the firmware upload holds the line (HoldLine), when nothing is queued;
    // the frame is traced either way.
    int SendFrame(const uint8_t* frame, uint32_t length, uint32_t expectedReply);

    // Cuts every complete reply out of the receive buffer (see the class comment).
    void PumpReceive();

    // The controller search. With start set it begins a new pass over the present ports;
    // without it, it goes on with the next port while a search runs. Each try opens the
    // port at 9600 8N1 and queues the identity request through the command layer (which
    // must hold this object as its m_pComm); when the port cannot be opened, the request
    // not be queued or no port is present, timer kSearchTimerId is started on m_hWnd.
    // Returns 0 only when called without start while no search runs, else 1.
    int ScanStep(int start);
    // One try of the search on this port: opened at 9600 8N1 with the identity request
    // queued. False when either failed (the caller then starts timer kSearchTimerId).
    bool TryPort(int port);

    volatile LONG m_bScanning = 0; // window's thread; set while the search runs
};

// The next entry of the process-wide port list, 0 when the list is empty. With restart,
// or when the previous pass reached the end of the list, the list is rebuilt from the
// ports present and walked from its first entry again; the listing's device set is kept
// until ScanStep has made its try (ReleaseListedDevices). Window's thread only.
int NextPort(int restart);
