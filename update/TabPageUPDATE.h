#pragma once
// CTabPageUPDATE: the firmware page, the second page of the main form's tab control.
// It shows the connected controller's firmware, lets the user pick a firmware file, tells
// whether the file fits the controller, and uploads it through the controller's boot loader.
//
// The upload is a strict stop-and-wait on the user-interface thread: the boot loader entry
// request goes out raw on the open port, then every reply byte (which the main form diverts
// here as RWM_ATMEGAFW__RXDATA while m_bUploading is set) sends the next block or repeats
// the refused one. Timer IDT_FIRMWARE_UPLOAD (250 ms) watches for silence; the 41st tick
// without a reply ends the upload. Every end, good or bad, goes through EndUpload.
//
// The page keeps no record of the chosen file but the text of its read-only path box; every
// reload reads the path back from there. User-interface thread only.
#include "ui/DialogPage.h"
#include "update/ProgTextCtrl.h"
#include <cstdint>
#include <string>

class CTabPageUPDATE : public CDialogPage {
public:
    // Silent ticks after which an upload is given up: the 41st tick (about 10.25 s) ends it.
    static constexpr int kMaxSilentTicks = 40;
    static constexpr UINT kSilenceTickMs = 250;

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

    CProgTextCtrl m_wndProgress;   // control IDC_PROGRESS_FWPROC
    BOOL m_bUploading = 0;         // set while an upload runs; the main form reads it

private:
    std::wstring FirmwareInfoText() const;
    void CompleteUpload();
    void StopSilenceWatch();
    void RaiseTimerResolution();
    void RestoreTimerResolution();

    int m_nSilentTicks = 0;               // timer ticks since the last reply byte
    bool m_bTimerResolutionRaised = false;
};
