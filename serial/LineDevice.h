#pragma once
// CLineDevice: the device under a CSerialPort's threads - a COM port (CComDevice) or a network
// connection to a serial server (CNetworkDevice). The port's threads, its reply finder, its
// reply time-out and its teardown rules are the same for every device; a device only opens,
// reads, writes and waits.
//
// Threads: Open runs on the port's opening thread (never the window's: a Bluetooth port or a
// network connection may take seconds), everything else on the port's threads as
// serial/SerialPort.h says. Every wait includes the opening's stop event.
#include <windows.h>
#include <cstdint>

// Why a line could not be opened; the status line tells the user.
enum class LineFailure {
    None,
    Missing,           // no such port (its adapter is unplugged, or the name is wrong)
    InUse,             // another program has the port open, or access to it was denied
    Refused,           // the port opened but refused its line settings or time-outs
    NoResources,       // an event or a thread could not be made
    HostNotFound,      // the network name is not known
    ConnectRefused,    // nothing listens at that address and port
    NoAnswer,          // the connection was not answered within the attempt's time
    NotComPortServer,  // the server refuses the telnet COM port option (RFC 2217)
};

struct LineSettings {
    DWORD baudRate = 9600;
    uint8_t byteSize = 8;
    uint8_t stopBits = 0; // 0 one, 1 one and a half, 2 two
    uint8_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

// What the event thread's wait for arriving bytes ended with.
enum class ArrivalWait {
    Stop,     // the opening is being closed
    Bytes,    // bytes may be waiting: read them with ReadWaiting
    OneByte,  // the device waited with a one-byte read and got that byte (see WaitForArrival)
    Nothing,  // the wait ended without bytes; the device has paused so that nothing spins
    Lost,     // the line is gone for good (a closed connection); nothing will come any more
};

class CLineDevice {
public:
    virtual ~CLineDevice() = default;

    // Opens the line and sets it up; false with Failure() set when it cannot. stop ends a wait.
    virtual bool Open(const LineSettings& settings, HANDLE stop) = 0;
    virtual LineFailure Failure() const = 0;
    // The system's error code behind Failure(), 0 when there is none.
    virtual DWORD FailureCode() const = 0;
    // Switches the line settings (a transmit record may carry its own).
    virtual bool ApplyLineSettings(const LineSettings& settings) = 0;

    // How many received bytes a read would return at once.
    virtual uint32_t Waiting() = 0;
    // Reads at most `most` of the bytes waiting, with the calling thread's own OVERLAPPED.
    virtual uint32_t ReadWaiting(uint8_t* buffer, uint32_t most, OVERLAPPED& ov, HANDLE stop) = 0;
    // Writes the bytes (waiting until they are with the device); the count written.
    virtual uint32_t Write(const uint8_t* bytes, uint32_t length, OVERLAPPED& ov, HANDLE stop) = 0;

    // The event thread's wait for arriving bytes, with its own OVERLAPPED for reads. A device
    // that can only wait with a one-byte read returns OneByte with the byte in `byte`; it calls
    // readIssued(context, true) right before that read and readIssued(context, false) right
    // after it, so that the port can tell whether a completed read holds a byte it has not
    // taken yet (ReadHoldsByte).
    typedef void (*ReadIssuedHook)(void* context, bool issued);
    virtual ArrivalWait WaitForArrival(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued,
                                       void* context) = 0;
    // Whether the event thread's one-byte read (issued with ov) has completed.
    virtual bool ReadHoldsByte(OVERLAPPED& ov) = 0;
    // Ends a WaitForArrival that is pending (Close calls it after raising the stop event).
    virtual void ReleaseWait() = 0;
    // Lets go of the line: lowers its control lines, drops what is queued, closes it.
    virtual void Close() = 0;
    // The device handle of a COM port, for inspection; INVALID_HANDLE_VALUE for others.
    virtual HANDLE Handle() const { return INVALID_HANDLE_VALUE; }
};
