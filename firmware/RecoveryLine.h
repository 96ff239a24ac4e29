#pragma once
// CRecoveryLine: the line of a recovery upload (CFirmwareUpload::StartRecovery): one COM port
// opened for the upload alone, with no connection on it, so nothing but the upload's own
// writes ever goes out (no frame, no keep-alive, no reply supervision). The port reports to
// a hidden message-only window of this object, which hands the boot loader's single reply
// bytes to the face's window as RWM_ATMEGAFW__RXDATA, as the main form does for an upload on
// the connection; the face gives them to the engine from there.
//
// Several bytes at once are no boot loader's answer. Before anything has been handed on they
// are handed on as one refusal (0x00), so that a recovery waiting for its first acknowledge
// ends at once rather than sending entry requests into a device that talks back; later they
// are dropped, as the connection's diversion drops them.
//
// The port opens off the owner thread (a Bluetooth port may take seconds): Open begins it, and
// its end reaches the face's window as RWM_ATMEGAFW__LINEOPENED; the upload starts from there.
//
// Owner thread only: the thread that opens it runs its window, the face and the engine.
#include "firmware/FirmwareUpload.h"
#include "serial/SerialPort.h"
#include <windows.h>

class CRecoveryLine : public IUploadLine {
public:
    static constexpr uint8_t kBurstReply = 0x00;

    CRecoveryLine() = default;
    ~CRecoveryLine() override;
    CRecoveryLine(const CRecoveryLine&) = delete;
    CRecoveryLine& operator=(const CRecoveryLine&) = delete;

    // Begins the opening of COMn at 9600 8N1; its result and then the reply bytes go to
    // replyWindow. 1 when it began, -4 when it could not, -5 without a window.
    int Open(int port, HWND replyWindow);
    void Close();
    int Port() const { return m_port.m_nPort; }
    // 0 while opening, then CSerialPort::Open's result (1 open, -1 the device could not be
    // opened, ...), with the reason of a failure in OpenFailure.
    int OpenResult() const { return m_nOpenResult; }
    LineFailure OpenFailure() const { return m_openFailure; }

    bool IsOpen() const override { return m_port.m_bOpen != 0; }
    bool RequestPending() const override { return false; }
    bool ReceivedPending() const override;
    void ClearReceived() override;
    uint32_t Write(const uint8_t* bytes, uint32_t length) override;
    void HoldLine(bool hold) override { m_port.HoldLine(hold); }

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
    void OnRxData();
    void OnOpened(LPARAM opening);

    // Declared before the window: the port, which sends to the window, closes first.
    HWND m_hWnd = nullptr; // the port's notification window, message-only
    HWND m_hReplyWnd = nullptr;
    bool m_bHandedOn = false; // a reply has been handed on since Open
    int m_nOpenResult = 0;
    LineFailure m_openFailure = LineFailure::None;
    mutable CSerialPort m_port;
};
