#pragma once
// CZEFOFunc: the command layer of the controller protocol and its one process-wide
// object g_ZEFOFunc. It owns the frame-layer object of the current connection, builds
// every request, decodes every verified reply and keeps the last identity, settings and
// status the controller reported.
//
// Threads: everything runs on the window's thread except SendKeepAlive, which is the
// idle callback of the port and runs on its transmit thread. The keep-alive reads only
// m_pComm and appends to its transmit queue. m_pComm is changed only while its port has
// no threads: Close closes the port first, and CSerialPort::Close returns only after the
// transmit thread of that opening has ended, so the callback can no longer run when the
// object is deleted; a new object gets its threads only when its port is opened later.
#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include "protocol/ZEFOComm.h"
#include <windows.h>
#include <cstddef>
#include <cstdint>

namespace CommandCode {
constexpr uint8_t kGetStatus = 0x21;   // CMD_GET_STATUS
constexpr uint8_t kSetRun = 0x22;      // CMD_SET_RUN
constexpr uint8_t kSetChannels = 0x23; // CMD_SET_CHANNELS
constexpr uint8_t kGetIdentity = 0x26; // CMD_GET_IDENTITY
constexpr uint8_t kReadBlock = 0x27;   // CMD_READ_BLOCK
constexpr uint8_t kWriteBlock = 0x28;  // CMD_WRITE_BLOCK
constexpr uint8_t kSystem = 0x2A;      // CMD_SYSTEM
constexpr uint8_t kSetBypass = 0x32;   // CMD_SET_BYPASS

constexpr uint8_t kSysKeepAlive = 0x00;    // SYS_KEEP_ALIVE
constexpr uint8_t kSysFactoryReset = 0x02; // SYS_FACTORY_RESET
constexpr uint8_t kBypassOn = 0x44;
constexpr uint8_t kBypassOff = 0x40;
} // namespace CommandCode

namespace ReplyCode {
constexpr uint8_t kStatus = 0x41;    // RSP_STATUS
constexpr uint8_t kIdentity = 0x46;  // RSP_IDENTITY
constexpr uint8_t kBlock = 0x47;     // RSP_BLOCK
constexpr uint8_t kWriteAck = 0x48;  // RSP_WRITE_ACK
constexpr uint8_t kSystemAck = 0x4A; // RSP_SYSTEM_ACK
} // namespace ReplyCode

class CZEFOFunc {
public:
    // A block write carries at most this many data bytes (its frame fits 516 bytes).
    static constexpr size_t kMaxWriteData = 504;
    static constexpr size_t kMaxWriteFrame = kMaxWriteData + 12;
    // Close and the destructor wait this long after closing the port.
    static constexpr DWORD kCloseWaitMs = 1000;

    CZEFOFunc();
    virtual ~CZEFOFunc(); // closes any port, waits 1000 ms; the records are left as they are
    CZEFOFunc(const CZEFOFunc&) = delete;
    CZEFOFunc& operator=(const CZEFOFunc&) = delete;

    // ---- Requests: 1 when queued, 0 without an open port (nothing is queued) ----
    int RequestIdentity();                        // F1 41 00 26 67 F2, awaits 0x46
    int RequestStatus();                          // 0x21 with the stored statusRequestArg, awaits 0x41
    int SetRun(uint8_t start);                    // 0x22, 1 start / 0 stop, awaits 0x41
    int SetBypass(int on);                        // 0x32, 0x44 when the lowest bit is set, else 0x40
    int SetChannels(uint8_t mask, uint8_t value); // 0x23, each byte as high and low nibble
    int ReadSettings();                           // 0x27, address 0, length 127, awaits 0x47
    // 0x28 with the count bytes of m_settings from `first` on, at the block address of
    // `first`. Refused with 0 (nothing queued) when first is not inside the area, the
    // bytes would run past the area's end, or count is above kMaxWriteData.
    int WriteSettings(SettingsArea area, int count, const uint8_t* first);
    int FactoryReset();     // 0x2A 02, awaits 0x4A
    int RequestKeepAlive(); // 0x2A 00, awaits 0x4A
    // The port's idle callback (m_pfnIdle): RequestKeepAlive on g_ZEFOFunc, on the
    // transmit thread.
    static void SendKeepAlive();
    // The port's reply decoder (m_pfnDecodeReply): DecodeReply on g_ZEFOFunc.
    static int DecodeReceived(const uint8_t* frame, size_t length);
    // Gives a port the command layer's hooks, the keep-alive and the reply decoder (CreatePort
    // does it for the ports it makes).
    static void InstallHooks(CZEFOComm& comm);

    // The writes the settings page makes, one per field (channels by index 0..7).
    int WriteSystemId() { return WriteSettings(kSettingsGeneral, 1, &m_settings.systemId); }
    int WriteRunSwitchPushTime() { return WriteSettings(kSettingsGeneral, 1, &m_settings.runSwitchPushTime); }
    int WriteDcOutputMode() { return WriteSettings(kSettingsGeneral, 1, &m_settings.dcOutputMode); }
    int WriteChannelMode(int index);
    int WriteChannelOnDelay(int index);
    int WriteChannelOffDelay(int index);
    int WriteNetwork() { return WriteSettings(kSettingsNetwork, 29, m_settings.macAddress); }
    int WriteOptionFlags() { return WriteSettings(kSettingsOptions, 1, &m_settings.optionFlags); }

    // Block address of a byte of m_settings inside the given area, -1 otherwise.
    int SettingsAddress(SettingsArea area, const uint8_t* byte) const;

    // Stores what a verified reply frame carries (identity, status, the settings read of
    // address 0 and 127 bytes, after which the status is requested). Returns 1 after the
    // settings read, else 0. A frame shorter than its code requires stores nothing.
    int DecodeReply(const uint8_t* frame, size_t length);

    // Ends any connection, then makes the frame-layer object of a new one (port not yet
    // opened): transmit period 10 ms, idle period 3000 ms with the keep-alive, reporting
    // to m_hNotifyWnd. Returns 1.
    int CreatePort();
    // Clears the connected flag, stops the search, closes the port, waits 1000 ms, deletes
    // the frame-layer object and clears identity, settings and status.
    void Close();
    // The same for a try that has ended with its line closed (it never opened, or its reply
    // time-out closed it): without the wait, as no line of it is open to let go of. An open or
    // opening line is closed as Close does.
    void CloseEndedTry();

    // The controller is identified: an identity is held since the last Close.
    bool HasIdentity() const { return m_identity.IsHeld(); }
    const ControllerIdentity& Identity() const { return m_identity.identity; }

    // Members in the order of the design.
    CZEFOComm* m_pComm = nullptr;         // window's thread writes (see above)
    volatile LONG m_bConnected = 0;       // window's thread
    ControllerIdentityFrame m_identity{}; // the last identity reply, 30 bytes
    ControllerSettings m_settings{};      // the kept areas of the settings block
    ControllerStatus m_status{};          // the last status
    HWND m_hNotifyWnd = nullptr;          // receives RWM_ZEFOFUNC__RXDATA

private:
    int Send(uint8_t code, const uint8_t* payload, size_t payloadLength, uint8_t reply);
    // Closes and deletes the port object; with wait, 1000 ms pass after the line's close first.
    void ClosePort(bool wait = true);
    void ClearRecords();
};

extern CZEFOFunc g_ZEFOFunc;
