#pragma once
// What the user sees of a connection, read from outside the program: the form's controls, the
// settings page with every child, the lamps on the screen and the firmware page's info line.
// The controls are looked up once (Find); each check then asks only their state, so that a
// poll costs the program's window little.
#include <windows.h>

#include <string>
#include <vector>

#include "sim/ControllerModel.h"
#include "tests/support/AppUnderTest.h"

class CConnectView {
public:
    // False while the settings page is missing.
    bool Find(const CAppUnderTest& app);

    // The tab control, the factory-reset button and the system-id field are enabled: the last
    // step of a connection has begun.
    bool SentinelsEnabled() const;
    // The ten lamps on the screen, channels 1..8, BYPASS, RUN: 'o' on, '-' off, 'b' BYPASS,
    // '?' another colour.
    std::string Lamps() const;
    // The lamps a status with neither BYPASS nor RUN nor a blink shows.
    static std::string LampsOf(const CControllerModel::Status& status);
    // Every child of the settings page enabled and showing the settings (a channel in normal
    // mode each, none locked), tab 0 selected, the status line empty, the firmware page's info
    // line filled and its file controls enabled. why names the first control that differs.
    bool PagesShow(const CControllerModel::Block& settings, std::string& why) const;

private:
    HWND m_hTab = nullptr;
    HWND m_hReset = nullptr;
    HWND m_hStatus = nullptr;
    HWND m_hPage = nullptr;
    HWND m_hFirmwareInfo = nullptr;
    HWND m_hFirmwarePath = nullptr;
    HWND m_hFirmwareBrowse = nullptr;
    std::vector<HWND> m_pageChildren;
    HWND Item(int id) const;   // a child of the settings page
};
