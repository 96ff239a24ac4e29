#pragma once
// CTabPageDEF: the settings page, the first page of the main form's tab control (dialog
// template IDD_PAGEDEF). It shows the controller's live state as a row of lamps and its
// stored settings, and sends every change the user makes.
//
// The page reads the records straight from g_ZEFOFunc and never asks the controller for
// anything to display: the main form calls RefreshSettings and RefreshStatus when replies
// arrive. A change is first stored in g_ZEFOFunc's copy of the settings and then written as
// one block write of exactly that field; the page never reads the settings back and does
// not look at the controller's acknowledgement.
//
// What a connection shows, and when: the page holds only what g_ZEFOFunc holds, that is what
// came in a reply that passed its checksum, or what the user has changed since; nothing of a
// reply still on the line. Enabling the controls needs no settings, and under Wine it is the
// dearest part of a connect's apply, so it is done when the identity comes: PrepareConnection
// suspends the page's drawing (WM_SETREDRAW, which also takes the page's visible bit) and
// enables the controls behind it, so nobody sees an enabled page without its settings. The main
// form calls ShowConnection once the settings reply has been verified, or after a disconnect,
// which may come between the two: it fills the settings, changes only the controls that differ
// (enabling as the settings and live state allow, or disabling everything) and ends the
// suspension, so the page is drawn once. The suspension is the only state this adds
// (m_connectDrawing): ShowConnection always ends it. The status that follows the settings
// changes only the lamps that differ, each drawn with the next paint.
//
// Everything runs on the user-interface thread.
#include "ui/Bitmap.h"
#include "ui/DialogPage.h"
#include "ui/RedrawSuspension.h"

#include <cstdint>
#include <optional>

class CTabPageDEF : public CDialogPage {
public:
    // Loads the three lamp images; the window is made later by Create.
    CTabPageDEF();
    ~CTabPageDEF() override;

    // Makes sure the up-down and IP address control classes exist, then creates the page.
    BOOL Create(UINT templateId, HWND parent) override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND ctl) override;
    void OnTimer(UINT_PTR id) override;
    HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT kind) override;
    // The controls laid out for the scale, and the lamps shown in the images for it.
    void ApplyDpi(UINT dpi) override;

    // Shows the connection as the main form applies it: the settings, the sections of the
    // model and the lamps, and every control enabled as the live state allows while connected,
    // every control disabled otherwise (see the class comment).
    void ShowConnection(bool connected);
    // The identity came: suspends the page's drawing until ShowConnection and enables the
    // controls behind it (see the class comment).
    void PrepareConnection();
    // Shows the settings and the sections of the connected model.
    void RefreshSettings();
    // Shows the live state: lamps, RUN blink, which channels may be put under manual control.
    void RefreshStatus();
    // Enables the four delay controls of the channel of manual-control box checkId
    // (IDC_CHECK_CH1_UNCONTROL..IDC_CHECK_CH8_UNCONTROL) when lock is 0 and the channel is
    // in normal mode; disables them otherwise. Other ids do nothing.
    void EnableChannelDelays(int checkId, int lock);
    // Sets the control texts from the language file.
    void ApplyLanguage();

    // Writes the field of number edit editId from its spin control (500 ms after its last change).
    void OnEditTimer(int editId);
    // Stops every edit timer still running, so that nothing more is written by itself (the
    // firmware upload takes the line), and shows the record's value again in each edit whose
    // change was not written: the page never shows a value that the controller did not get.
    void DropPendingEdits();
    // Reads the network controls into the record and writes the network area.
    void ApplyNetwork();

    // 0 from construction and while RefreshSettings runs, 1 after each refresh: edit changes
    // made by a refresh are not written back.
    int m_bReady = 0;
    CBitmap m_bmpLampOff;    // grey
    CBitmap m_bmpLampOn;     // green
    CBitmap m_bmpLampBypass; // red-orange
    // The lamps' side in pixels at 100 %; at another scale the images are this many pixels
    // scaled, drawn for it where the resources have that size.
    static constexpr int kLampSize = 21;

    // The RUN blink bit last shown (-1 before the first status) and the count of blink
    // ticks, which is never reset: the phase continues from one blinking period to the next.
    // Program-wide, as there is one settings page.
    static int s_nBlinkState;
    static unsigned s_nBlinkTick;

private:
    // The settings' part of RefreshSettings (the areas of the record whose bit 1 << SettingsArea
    // is set) and the lamps' part of RefreshStatus.
    void ShowSettings(unsigned areas);
    void ShowLamps();
    // Whether control id is enabled while connected, by the settings and the live state.
    bool IsEnabledWhenConnected(int id) const;
    void OnClicked(int id);
    void OnChannelButton(int channel);
    void OnManualControl(int channel);

    // Sets a spin control to a record value brought into the spin's range; the spin writes
    // the number into its edit.
    void SetSpinFromRecord(int spinId, int value);
    void SetSpinRange(int spinId, int lower, int upper);
    int SpinPosition(int spinId);
    void SetLamp(int lampId, HBITMAP image);
    // The three lamp images for the scale dpi; the lamps that show one show its new image.
    void LoadLamps(UINT dpi);
    void EnableControls(bool connected);

    void ShowIpAddress(int id, const uint8_t octets[4], bool present);
    void ReadIpAddress(int id, uint8_t octets[4]);

    // The page's drawing, suspended from PrepareConnection to the end of the next ShowConnection.
    std::optional<CRedrawSuspension> m_connectDrawing;
};
