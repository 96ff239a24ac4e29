#pragma once
// CNetworkDevice: a TCP connection to a serial server (a device server in the rack, or a
// controller's own network port) as the device under a CSerialPort (serial/LineDevice.h).
// Raw: the controller's bytes as they are. RFC 2217: telnet with the COM port option, by which
// the client sets the server's serial line (9600 8N1) and the data bytes are escaped.
//
// Open resolves the name, connects (each address the name has, within kConnectMs in all) and,
// for RFC 2217, negotiates the option and sets the line; bytes the server sent before that are
// dropped, as a COM port's are purged at its opening. It only connects out; it never listens.
//
// Threads: the reading threads (the event thread, and the time-out and window's threads while
// the event thread waits for its window; serial/PortSession.h) read under the port's line lock;
// the device's own lock keeps its decoded bytes. Writes and the telnet answers to the server go
// out under the send lock, so that they never interleave on the stream.
#include "base/CriticalSection.h"
#include "base/ScopedHandle.h"
#include "net/TelnetCodec.h"
#include "serial/LineDevice.h"
#include <winsock2.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CNetworkDevice : public CLineDevice {
public:
    // How long a connection may take to be answered, and the RFC 2217 negotiation after it.
    static constexpr DWORD kConnectMs = 5000;
    static constexpr DWORD kNegotiationMs = 3000;

    CNetworkDevice(const std::wstring& host, uint16_t port, bool rfc2217);
    ~CNetworkDevice() override;

    bool Open(const LineSettings& settings, HANDLE stop) override;
    LineFailure Failure() const override { return m_failure; }
    DWORD FailureCode() const override { return m_dwFailureCode; }
    bool ApplyLineSettings(const LineSettings& settings) override;
    uint32_t Waiting() override;
    uint32_t ReadWaiting(uint8_t* buffer, uint32_t most, OVERLAPPED& ov, HANDLE stop) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, OVERLAPPED& ov, HANDLE stop) override;
    ArrivalWait WaitForArrival(OVERLAPPED& ov, HANDLE stop, uint8_t& byte, ReadIssuedHook readIssued,
                               void* context) override;
    bool ReadHoldsByte(OVERLAPPED&) override { return false; }
    void ReleaseWait() override {}
    void Close() override;

private:
    bool Connect(HANDLE stop, DWORD deadline);
    bool ConnectTo(const void* address, int addressLength, int family, HANDLE stop, DWORD deadline);
    bool Negotiate(const LineSettings& settings, HANDLE stop, DWORD deadline);
    // Waits for the socket's event until the deadline; false on stop or when it passed.
    bool WaitSocket(HANDLE stop, DWORD deadline);
    // Takes what the socket holds into m_received, decoded; under m_csReceive.
    void Receive();
    bool SendAll(const uint8_t* bytes, size_t count, HANDLE stop); // under m_csSend
    void Fail(LineFailure failure, DWORD code);

    const struct WinsockApi* m_pApi = nullptr; // set by Open
    const std::wstring m_host;
    const uint16_t m_nPort;
    const bool m_bRfc2217;
    SOCKET m_socket = INVALID_SOCKET;
    CScopedHandle m_hSocketEvent;
    LineFailure m_failure = LineFailure::None;
    DWORD m_dwFailureCode = 0;

    CCriticalSection m_csReceive;
    std::vector<uint8_t> m_received; // decoded bytes not read yet
    size_t m_nReceivedHead = 0;
    bool m_bPeerClosed = false;
    CCriticalSection m_csSend;
    CTelnetCodec m_telnet; // RFC 2217: decoding under m_csReceive, encoding under m_csSend
};
