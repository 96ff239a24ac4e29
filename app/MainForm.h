#pragma once
// CMainForm: the one view of the main window, made from dialog template IDD_MAINFORM. It holds
// the status line, the connection target list, the Connect/Disconnect button, the language
// list, the factory-reset button, the version label and the tab control with the settings and
// firmware pages.
//
// The form owns the connection workflow: it starts and cancels the search for the controller,
// reacts to the identity reply, enables the pages once the settings have arrived, ends the
// connection (also when the controller stops answering), and it is the window to which the
// serial port and the command layer report; the link's part of their messages is m_link's.
// The connection state itself is not stored here; it follows from g_ZEFOFunc (its port object,
// that object's search flag and open device, m_bConnected and the stored identity).
//
// Everything runs on the user-interface thread. RWM_SERIALPORT__RXDATA and
// RWM_SERIALPORT__RXTIMEOUT come from the port's threads by a blocking send, so those threads
// wait while the form handles them; RWM_ZEFOFUNC__RXDATA is posted from the receive pump.
#include <memory>
#include <string>

#include "app/TargetList.h"
#include "protocol/LinkHandler.h"
#include "ui/FormView.h"
#include "ui/PageHost.h"
#include "ui/TabCtrl.h"

class CTabPageDEF;
class CTabPageUPDATE;

class CMainForm : public CFormView, private IPageHost {
public:
    static constexpr COLORREF kConnectColour = RGB(0, 49, 150);
    // The selected tab's label.
    static constexpr COLORREF kActiveTabColour = RGB(150, 49, 0);
    static constexpr UINT kStatusClearMs = 2000;
    static constexpr UINT kFactoryResetDisconnectMs = 1000;
    // Characters of the "ip=" command-line value, terminator included; longer values are cut.
    static constexpr size_t kTargetOptionChars = 296;

    CMainForm();
    ~CMainForm() override; // deletes the firmware page, the settings page, the tab control

    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, HWND parent,
                UINT id, CDocument* doc) override;
    using CFormView::Create;
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnInitialUpdate() override;
    // The window moved to a monitor of another scale: the pages, the form's controls and the
    // bold font the pages are given are laid out and made for it; the frame fits the form.
    void ApplyDpi(UINT dpi) override;

    bool OnCommand(int id, int code, HWND ctl) override;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    // What the frame asks of the form.
    void OnSystemMenuOpening() override;
    bool OnSystemCommand(UINT command) override;
    bool MayClose() const override;
    void OnDeviceChange() override;
    void OnTimer(UINT_PTR id) override;
    HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT kind) override;

    void OnConnectClicked();
    void OnFactoryResetClicked();
    void OnLanguageSelChange();
    void FillLanguageList();
    void ApplyLanguageTexts();

    // Sets the status colour, stops timer IDT_STATUS_CLEAR and shows text (empty clears it).
    void SetStatus(const std::wstring& text, COLORREF colour);
    void StartSearch();
    // Lists the ports present now (the target list drops down, or the devices changed), keeping
    // the typed targets and what the list shows.
    void RefreshTargetList();
    void ApplyConnectionState();
    // A firmware upload runs (or waits to enter the boot loader): the program must not end.
    bool UploadActive() const;

    // The system menu's settings backup (app/SettingsBackup.h): offered while the controller is
    // connected with its settings in and no upload runs.
    bool IsSettingsBackupAllowed() const;
    void UpdateSettingsBackupMenu();
    void OnSaveSettingsToFile();
    void OnLoadSettingsFromFile();

    std::unique_ptr<CTabCtrl> m_pTabCtrl;
    std::unique_ptr<CTabPageDEF> m_pPageDef;
    std::unique_ptr<CTabPageUPDATE> m_pPageUpdate;
    COLORREF m_clrStatus = 0;

private:
    // The port of the connection (or of the try) is no longer present.
    static bool UsedPortIsGone();
    // What the pages ask of the form.
    HFONT BoldFont() const override;
    std::wstring ProgramFolder() const override;
    void EnableForm(bool enable) override;
    void PressConnectButton() override;
    void DropPendingWrites() override;
    void ShowStatus(const std::wstring& text) override;
    void ReconnectAfterUpgrade(const std::wstring& target) override;
    // The reconnect after an upgrade is over (back: connected with the settings in); the form is
    // unlocked and the firmware page told. Nothing when none is pending.
    void EndReconnect(bool back);

    void OnLinkEvent(const LinkEvent& event);
    // The status of the connect message, naming the target the controller answered on.
    void ShowConnected(const LinkEvent& event);
    // The one try on a named target ended without a controller: why, in the status line.
    void OnTargetFailed(const LinkEvent& event);
    // Connects to what the target list's text names (Connect pressed while idle).
    void ConnectToTarget(const std::wstring& text);
    // Puts m_targets' entries into the target list when they differ from it; then selects the
    // entry select, or with -1 leaves the list showing shown.
    void ShowTargetList(int select, const std::wstring& shown);
    // Ends the connection as the Disconnect button does: status message for 2 s, pages
    // disabled, records cleared, a factory reset's pending disconnect dropped; the next
    // Connect searches again.
    void Disconnect();
    bool Uploading() const;

    // The link's side of the form: the port's and the command layer's messages.
    CLinkHandler m_link;
    // The pages are enabled: connected, with the settings in (set by ApplyConnectionState).
    bool m_bPagesEnabled = false;
    // The target list's entries: the search, the present ports, the typed targets.
    CTargetList m_targets;
    // After an upgrade: the controller is looked for on the target it was upgraded on, until
    // m_reconnectEnd.
    bool m_bReconnecting = false;
    LinkTarget m_reconnectTarget;
    ULONGLONG m_reconnectEnd = 0;
    // The application's bold font made for the form's scale where that is not the system's.
    void MakeBoldFontFor(UINT dpi);
    CFont m_fontBoldAtDpi;
};

