#pragma once
// CTabPageUPDATE: the firmware page, the second page of the main form's tab control.
// It shows the connected controller's firmware, lets the user pick a firmware file, tells
// whether the file fits the controller, and uploads it through the controller's boot loader.
//
// The upload itself is the engine below (firmware/FirmwareUpload.h); the page is its face:
// Upgrade starts it, the main form diverts the boot loader's reply bytes here as
// RWM_ATMEGAFW__RXDATA while m_bUploading is set, timer IDT_FIRMWARE_UPLOAD gives it its
// ticks, and the page shows the progress and how the upload ended. While an upload runs the
// form is disabled, closing the program is refused (the main frame asks UploadActive) and a
// Windows shutdown is held back with a reason. Every end, good or bad, goes through EndUpload.
//
// Upgrade first asks once, naming the file and the controller; No leaves everything as it was.
// After a complete upload the form reconnects on the controller's port by itself, and the page
// tells the firmware version before and after, or that the controller did not come back.
//
// A controller left in its boot loader by a cut upload answers no search: "Upgrade a controller
// that no longer answers..." (enabled only while nothing is connected or looked for) uploads a
// file chosen then to the boot loader on the port typed or chosen beside it, after a question that
// names the model code the file is for (there is no identity to check it against). It runs as an
// upload does, on a line of its own (CRecoveryLine), with the same locks and reports.
//
// The page keeps no record of the chosen file but the text of its read-only path box; every
// reload reads the path back from there. User-interface thread only.
#include "firmware/ConnectionUploadLine.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/RecoveryLine.h"
#include "ui/DialogPage.h"
#include "update/ProgTextCtrl.h"
#include <cstdint>
#include <string>

class CTabPageUPDATE : public CDialogPage, private IUploadFace {
public:
    CTabPageUPDATE();
    ~CTabPageUPDATE() override;

    BOOL OnInitDialog() override;
    // The controls laid out for the scale, the progress bar's frame drawn for it.
    void ApplyDpi(UINT dpi) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    bool OnCommand(int id, int code, HWND ctl) override;
    void OnTimer(UINT_PTR id) override;
    HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT kind) override;

    void OnBrowse();
    void OnUpgrade();
    void OnRecover();
    void OnBootReply(uint8_t reply);
    // The recovery line's opening ended (CRecoveryLine::OpenResult); the recovery starts on an open one.
    void OnRecoveryLineOpened(int result);
    // Loads the file through the image holder against the connected controller's model code
    // and shows the outcome; the block-stream length of a valid image, else 0.
    uint32_t LoadImageFile(const std::wstring& path);
    // Ends an upload (or refreshes the page after the identity changed): clears the flag,
    // enables the main form, reloads the file named in the path box.
    void EndUpload();
    // Fills the firmware info line from the controller identity, then EndUpload.
    void UpdateFirmwareInfo();
    void ApplyLanguage();
    // The form's reconnect after a completed upload is over: back with the settings read, or not
    // within its time.
    void OnUpgradeReconnectEnded(bool back);

    // The recovery's controls, enabled while nothing is connected or looked for and no upload runs.
    void ShowConnectionState();

    // From Upgrade (or the recovery) until the end: waiting for a quiet line or a boot loader,
    // then speaking to it.
    bool UploadActive() const { return m_upload.Active() || m_recovery.Active(); }

    CProgTextCtrl m_wndProgress; // control IDC_PROGRESS_FWPROC
    BOOL m_bUploading = 0;       // set while the boot loader is spoken to; the main form reads it

private:
    // The engine's face.
    void SetUploadTimer(unsigned periodMs) override;
    void OnUploadEntered() override;
    void OnUploadProgress(uint32_t done, uint32_t total) override;
    void OnUploadEnded(UploadOutcome outcome) override;

    static CSerialPort* ConnectionPort();
    std::wstring FirmwareInfoText() const;
    void ProtectUpload(bool on);
    void PressConnectButton();
    // The Yes/No question before an upload; true for Yes.
    bool ConfirmUpgrade();
    // The recovery's question, naming the port and the model code of the loaded file; true for Yes.
    bool ConfirmRecovery(const std::wstring& path);
    // The file dialog of Browse; empty when cancelled.
    std::wstring AskFirmwareFile();
    // The engine now running, or the one that ran last.
    CFirmwareUpload& Engine() { return m_bRecovering ? m_recovery : m_upload; }
    void LockForUpload();
    void OnRecoveryEnded(UploadOutcome outcome);
    // The warning box of an upload that failed: text holds the message, a line break and the
    // caption.
    void ShowUploadMessage(const std::wstring& text);

    CConnectionUploadLine m_line{&ConnectionPort};
    CFirmwareUpload m_upload;
    // Declared before its engine: the engine is destroyed first.
    CRecoveryLine m_recoveryLine;
    CFirmwareUpload m_recovery;
    bool m_bRecovering = false; // the upload now running (or ending) is the recovery
    bool m_bProtected = false;  // a shutdown block reason is set on the main frame
    bool m_bConfirming = false; // the question before an upload is shown

    // The controller the upload was confirmed for, as it was then: told after the reconnect.
    std::wstring m_strUpgradeTarget; // "COM5", "192.168.1.20:4001": the line it ran on
    std::wstring m_strUpgradeModel;
    std::wstring m_strVersionBefore;
};
