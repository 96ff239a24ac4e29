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
// The page keeps no record of the chosen file but the text of its read-only path box; every
// reload reads the path back from there. User-interface thread only.
#include "firmware/ConnectionUploadLine.h"
#include "firmware/FirmwareUpload.h"
#include "ui/DialogPage.h"
#include "update/ProgTextCtrl.h"
#include <cstdint>
#include <string>

class CTabPageUPDATE : public CDialogPage, private IUploadFace {
public:
    CTabPageUPDATE();
    ~CTabPageUPDATE() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    bool OnCommand(int id, int code, HWND ctl) override;
    void OnTimer(UINT_PTR id) override;
    HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT kind) override;

    void OnBrowse();
    void OnUpgrade();
    void OnBootReply(uint8_t reply);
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

    // From Upgrade until the end: waiting for a quiet line, then speaking to the boot loader.
    bool UploadActive() const { return m_upload.Active(); }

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
    // The warning box of an upload that failed: text holds the message, a line break and the
    // caption.
    void ShowUploadMessage(const std::wstring& text);

    CConnectionUploadLine m_line{&ConnectionPort};
    CFirmwareUpload m_upload;
    bool m_bProtected = false;  // a shutdown block reason is set on the main frame
    bool m_bConfirming = false; // the question before an upload is shown

    // The controller the upload was confirmed for, as it was then: told after the reconnect.
    int m_nUpgradePort = 0;
    std::wstring m_strUpgradeModel;
    std::wstring m_strVersionBefore;
};
