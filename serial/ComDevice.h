#pragma once
// CComDevice: a COM port as the device under a CSerialPort (see serial/LineDevice.h).
//
// Reads return at once with what is waiting. The event thread waits for serial events; where
// the driver completes its event waits without an event but holds a read until a byte comes
// (Wine on a pseudo terminal, whose event waits each keep memory that is never given back), it
// waits with one-byte reads instead. That is learned once for the process, as every port of the
// program talks to the same driver, so a new port object (one per Connect) starts with reads at
// once too.
#include "base/ScopedHandle.h"
#include "serial/LineDevice.h"

class CComDevice : public CLineDevice {
public:
    typedef BOOL(WINAPI* TimeoutSetter)(HANDLE device, LPCOMMTIMEOUTS timeouts);

    // timeouts: how Open sets the device's time-outs (a test passes one that refuses them).
    explicit CComDevice(int port, TimeoutSetter timeouts = SetCommTimeouts);
    ~CComDevice() override;

    // Device name for a port number: "COM%d:" for 1 to 9, "\\.\COM%d" from 10 on.
    static void DeviceName(int port, wchar_t* out, size_t outChars);

    bool Open(const LineSettings& settings, HANDLE stop) override;
    LineFailure Failure() const override { return m_failure; }
    DWORD FailureCode() const override { return m_dwFailureCode; }
    bool ApplyLineSettings(const LineSettings& settings) override;
    uint32_t Waiting() override;
    uint32_t ReadWaiting(uint8_t* buffer, uint32_t most, OVERLAPPED& ov, HANDLE stop) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, OVERLAPPED& ov, HANDLE stop) override;
    ArrivalWait WaitForArrival(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued,
                               void* context) override;
    bool ReadHoldsByte(OVERLAPPED& ov) override;
    void ReleaseWait() override;
    void Close() override;
    HANDLE Handle() const override { return m_hComm; }

private:
    bool WaitOverlapped(OVERLAPPED& ov, HANDLE stop, DWORD& transferred);
    ArrivalWait WaitWithRead(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued, void* context);
    ArrivalWait Pause(HANDLE stop, DWORD ms);

    const int m_nPort;
    const TimeoutSetter m_pfnSetTimeouts;
    CScopedFileHandle m_hComm;
    CScopedHandle m_hCommEvent; // event of the event thread's WaitCommEvent
    LineFailure m_failure = LineFailure::None;
    DWORD m_dwFailureCode = 0;
    // The event thread's own state between its waits.
    bool m_bReadNext = false;  // an event wait ended without an event: wait with a read next
    bool m_bPauseNext = false; // an event was handled: pause a moment before the next wait

    // 1 while the driver holds a read until a byte comes (see the class comment).
    static volatile LONG s_bWaitWithReads;
};
