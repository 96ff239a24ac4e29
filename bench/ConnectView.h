#pragma once
// What the controls hold of a connection, read from outside the program: the form's controls,
// the settings page with every child, the lamps' images and the firmware page's info line
// (what the screen shows of it: CConnectOnScreen). The controls are looked up once (Find); each
// check then asks only their state, so that a poll costs the program's window and Wine's
// server little (a lookup by id from another process asks the server for every child).
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "sim/ControllerModel.h"
#include "tests/support/AppUnderTest.h"

class CConnectView {
public:
    // False while the settings page is missing. Call it while no controller is connected:
    // the lamps' image then is the "off" image.
    bool Find(const CAppUnderTest& app);

    // The tab control, the factory-reset button and the system-id field are enabled: the last
    // step of a connection has begun.
    bool SentinelsEnabled() const;
    // The tab control is enabled, which the last step of a connection changes (one request to
    // Wine's server, for a poll that runs while the program applies the connection).
    bool TabEnabled() const;
    // The lamp of channel 1 holds another image than the "off" one (one message to the window).
    bool FirstLampChanged() const;
    // The ten lamps' images, channels 1..8, BYPASS, RUN, as the controls hold them: 'o' another
    // image than "off" (all of them the same one), '-' the "off" image, '?' none or a third one.
    std::string LampImages() const;
    // The lamps a status with neither BYPASS nor RUN nor a blink shows.
    static std::string LampsOf(const CControllerModel::Status& status);
    // The settings page shown, every child of it enabled and showing the settings (a channel in normal
    // mode each, none locked), the lamps' images showing the status, tab 0 selected, the
    // status line empty, the firmware page's info line filled and its file controls enabled.
    // why names the first control that differs.
    bool PagesShow(const CControllerModel::Block& settings, const std::string& lamps, std::string& why) const;
    // Whether a window of the program waits to be painted (its update region is not empty).
    bool PaintPending() const;

private:
    HWND Item(int id) const; // a child of the settings page
    HWND m_hMain = nullptr;
    HWND m_hTab = nullptr;
    HWND m_hReset = nullptr;
    HWND m_hStatus = nullptr;
    HWND m_hPage = nullptr;
    HWND m_hFirmwareInfo = nullptr;
    HWND m_hFirmwarePath = nullptr;
    HWND m_hFirmwareBrowse = nullptr;
    HANDLE m_hLampOff = nullptr;
    std::vector<HWND> m_pageChildren;
    std::map<int, HWND> m_pageItems;
    std::vector<HWND> m_allWindows; // the main window and every window below it
};
