#pragma once
// CCliUpload: the console's face of the firmware upload engine (firmware/FirmwareUpload.h),
// which holds every rule of the upload; the firmware page is its other face. The session's
// hidden window delivers the boot loader's reply bytes (RWM_ATMEGAFW__RXDATA) and the ticks
// of timer 10011; this face runs that timer, reports the progress and keeps the outcome.
// Everything runs on the window's thread.
#include "firmware/ConnectionUploadLine.h"
#include "firmware/FirmwareUpload.h"
#include <windows.h>
#include <cstdint>
#include <functional>

class CCliUpload : private IUploadFace {
public:
    // Called with the bytes accepted so far and the length of the block stream.
    typedef std::function<void(uint32_t done, uint32_t total)> ProgressCallback;

    // On the connection's port.
    CCliUpload(HWND hWnd, CAtmegaFw& firmware);
    // On a line of its own (a recovery on a port that no connection has).
    CCliUpload(HWND hWnd, CAtmegaFw& firmware, IUploadLine& line);
    ~CCliUpload() override = default;
    CCliUpload(const CCliUpload&) = delete;
    CCliUpload& operator=(const CCliUpload&) = delete;

    // Starts the upload; false when it ended at once (no open port).
    bool Start();
    // The same as a recovery upload (CFirmwareUpload::StartRecovery).
    bool StartRecovery();
    void OnBootReply(uint8_t reply) { m_upload.OnReply(reply); }
    void OnTimer() { m_upload.OnTimer(); }
    // Ctrl+C: stop after the block in flight.
    void Interrupt() { m_upload.Interrupt(); }
    // The connection is closed under it: ends without an outcome of its own.
    void Cancel() { m_upload.Cancel(); }

    bool Ended() const { return m_bEnded; }
    UploadOutcome Outcome() const { return m_outcome; }
    bool Entered() const { return m_upload.Entered(); }
    // The boot loader is spoken to: the window diverts the received bytes.
    bool Diverting() const { return m_upload.Running(); }
    const CFirmwareUpload& Engine() const { return m_upload; }

    ProgressCallback m_onProgress;

private:
    void SetUploadTimer(unsigned periodMs) override;
    void OnUploadEntered() override {}
    void OnUploadProgress(uint32_t done, uint32_t total) override;
    void OnUploadEnded(UploadOutcome outcome) override;

    static CSerialPort* ConnectionPort();

    HWND m_hWnd;
    CConnectionUploadLine m_connectionLine{&ConnectionPort};
    CFirmwareUpload m_upload;
    bool m_bEnded = false;
    UploadOutcome m_outcome = UploadOutcome::NotStarted;
};
