#pragma once
// CZEFOComm: the controller's request/reply link over one line (a COM port, or a network
// connection to a serial server), and the search for the port the controller is attached to.
//
// Threads:
//  - SendFrame runs on the window's thread (requests) and on the transmit thread (the
//    keep-alive); each transmit record goes into m_txQueue as one unit under the queue's
//    lock, so records from the two threads never interleave.
//  - PumpReceive runs on the window's thread while the event thread waits in its
//    synchronous RWM_SERIALPORT__RXDATA notification. It cuts verified replies out of
//    m_rxBuffer, hands each to the command layer (m_pfnDecodeReply), releases the
//    transmit thread when the awaited reply came, and posts RWM_ZEFOFUNC__RXDATA to m_hWnd.
//  - ScanStep, TryPort, TryTarget and NextPort run on the window's thread only; so does the
//    one process-wide port list they walk. A try opens its line off the window's thread
//    (OpenInBackground); the link handler completes it when RWM_SERIALPORT__OPENED comes and
//    then requests the identity.
#include "protocol/LinkTarget.h"
#include "serial/SerialPort.h"
#include <windows.h>
#include <cstdint>

class CZEFOComm : public CSerialPort {
public:
    // The command layer's decoding of one verified reply frame: the flag that goes with
    // RWM_ZEFOFUNC__RXDATA. Window's thread.
    typedef int (*ReplyDecoder)(const uint8_t* frame, size_t length);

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
    // without it, it goes on with the next port while a search runs. Each try begins the
    // opening of the port at 9600 8N1 (TryPort); when that cannot begin or no port is present,
    // timer kSearchTimerId is started on m_hWnd. Returns 0 only when called without start
    // while no search runs, else 1.
    int ScanStep(int start);
    // One try on this COM port: its opening at 9600 8N1 begun off the window's thread. False
    // when it could not begin (the caller then starts timer kSearchTimerId).
    bool TryPort(int port);
    // The same on a named target, a COM port or a network address (9600 8N1 on the serial
    // server's port, where it takes line settings). m_target names it afterwards.
    bool TryTarget(const LinkTarget& target);

    LinkTarget m_target; // window's thread; what the current or last try opened
    // Set by the command layer before Open (CZEFOFunc::InstallHooks), as the keep-alive is:
    // the frame layer calls up only through its hooks. Without it replies are cut and
    // reported with flag 0.
    ReplyDecoder m_pfnDecodeReply = nullptr;
    volatile LONG m_bScanning = 0; // window's thread; set while the search runs
};

// The next entry of the process-wide port list, 0 when the list is empty. With restart,
// or when the previous pass reached the end of the list, the list is rebuilt from the
// ports present and walked from its first entry again; the listing's device set is kept
// until ScanStep has made its try (ReleaseListedDevices). Window's thread only.
int NextPort(int restart);
