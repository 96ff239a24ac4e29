/*
 * Looks up the program's windows once by handle and afterwards compares their state with what a
 * settings block and a status should produce. Find must run first, because it fills the handles,
 * the map from id to child and the reference lamp image that the other members use. The small
 * checks ask about one or a few windows and suit a poll, while PagesShow goes through the whole
 * settings table and stops at the first difference. Window messages go through Ask, which limits
 * the wait for each answer.
 */
#include "bench/ConnectView.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "protocol/SettingsTable.h"
#include "resources/Resource.h"

namespace {

LRESULT Ask(HWND hWnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0)
{
    // Stays 0 when the window is missing or does not answer within three seconds, so a caller then
    // reads a null image or an unchecked button.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hWnd, msg, wp, lp, SMTO_NORMAL, 3000, &result);
    return static_cast<LRESULT>(result);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The four fields of an IP address control, left to right, joined by dots.
std::wstring IpText(HWND ip)
{
    std::vector<std::pair<LONG, HWND>> fields;
    for (HWND c = ip ? GetWindow(ip, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        fields.push_back({r.left, c});
    }
    std::sort(fields.begin(), fields.end());
    std::wstring s;
    for (size_t i = 0; i < fields.size(); ++i) s += (i ? L"." : L"") + CAppUnderTest::TextOf(fields[i].second);
    return s;
}

std::wstring IpExpected(const CControllerModel::Block& b, int at)
{
    if (!b[at] && !b[at + 1] && !b[at + 2] && !b[at + 3]) return L"...";
    return std::to_wstring(b[at]) + L"." + std::to_wstring(b[at + 1]) + L"." + std::to_wstring(b[at + 2]) + L"." +
           std::to_wstring(b[at + 3]);
}

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM windows)
{
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(hWnd);
    return TRUE;
}

} // namespace

bool CConnectView::Find(const CAppUnderTest& app)
{
    m_hMain = app.MainWindow();
    m_hTab = app.Control(IDC_TAB_MAIN);
    m_hReset = app.Control(IDC_BUTTON_FACTORYRESET);
    m_hStatus = app.Control(IDC_STATIC_STATUS);
    HWND systemId = app.Control(IDC_EDIT_SYSTEMID);
    // The page is reached through one of its fields: whatever window is the parent of the
    // system-id edit counts as the page.
    m_hPage = systemId ? GetParent(systemId) : nullptr;
    m_hFirmwareInfo = app.Control(IDC_FIRMWARE_STATIC_INFO2);
    m_hFirmwarePath = app.Control(IDC_FIRMWARE_EDIT_PATH);
    m_hFirmwareBrowse = app.Control(IDC_FIRMWARE_BUTTON_BROWSE);
    // Emptied first, so that a repeated Find keeps no handles from an earlier search.
    m_pageChildren.clear();
    m_pageItems.clear();
    for (HWND c = m_hPage ? GetWindow(m_hPage, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
        m_pageChildren.push_back(c);
        // emplace keeps the first child when several share an id; m_pageChildren still holds each
        // of them for the enabled check.
        m_pageItems.emplace(GetDlgCtrlID(c), c);
    }
    m_allWindows.clear();
    if (m_hMain) {
        m_allWindows.push_back(m_hMain);
        // EnumChildWindows also descends into children of children, so the list covers the pages
        // and their controls, as PaintPending needs.
        EnumChildWindows(m_hMain, CollectWindow, reinterpret_cast<LPARAM>(&m_allWindows));
    }
    // Needs m_pageItems filled, since Item searches it. The image of channel 1 serves as the "off"
    // reference for all ten lamps, so no lamp may be lit at this moment.
    m_hLampOff = reinterpret_cast<HANDLE>(Ask(Item(IDC_LAMP_CH1), STM_GETIMAGE, IMAGE_BITMAP));
    return m_hPage && m_hTab && m_hReset && m_hStatus && m_hFirmwareInfo && m_hLampOff;
}

HWND CConnectView::Item(int id) const
{
    const auto it = m_pageItems.find(id);
    return it != m_pageItems.end() ? it->second : nullptr;
}

bool CConnectView::SentinelsEnabled() const
{
    return IsWindowEnabled(m_hTab) && IsWindowEnabled(m_hReset) && IsWindowEnabled(Item(IDC_EDIT_SYSTEMID));
}

bool CConnectView::TabEnabled() const
{
    return IsWindowEnabled(m_hTab) != FALSE;
}

bool CConnectView::FirstLampChanged() const
{
    const HANDLE image = reinterpret_cast<HANDLE>(Ask(Item(IDC_LAMP_CH1), STM_GETIMAGE, IMAGE_BITMAP));
    return image && image != m_hLampOff;
}

std::string CConnectView::LampImages() const
{
    std::string shown;
    // The first image that is neither null nor the "off" one becomes the "on" image, and later
    // lamps must match it. With "off" image A, the images B, A, B, C read as "o-o?".
    HANDLE on = nullptr;
    for (int i = 0; i < 10; ++i) {
        const HANDLE image = reinterpret_cast<HANDLE>(Ask(Item(IDC_LAMP_CH1 + i), STM_GETIMAGE, IMAGE_BITMAP));
        if (image == m_hLampOff) {
            shown += '-';
            continue;
        }
        if (image && !on) on = image;
        shown += image && image == on ? 'o' : '?';
    }
    return shown;
}

bool CConnectView::PaintPending() const
{
    for (HWND w : m_allWindows)
        if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) return true;
    return false;
}

std::string CConnectView::LampsOf(const CControllerModel::Status& status)
{
    // Status bytes 4 and 5: channels 5..8 and 1..4 in their low nibbles.
    std::string lamps;
    // With status[5] = 0x05 and status[4] = 0x08, channels 1, 3 and 8 are lit and the result is
    // "o-o----o--"; the last two places are BYPASS and RUN.
    for (int k = 0; k < 8; ++k) lamps += ((k < 4 ? status[5] >> k : status[4] >> (k - 4)) & 1) ? 'o' : '-';
    return lamps + "--";
}

bool CConnectView::PagesShow(const CControllerModel::Block& b, const std::string& lamps, std::string& why) const
{
    // Fills why and returns false, so that each check can report and leave in one statement.
    auto differs = [&](const char* what, int id) {
        why = std::string(what) + " " + std::to_string(id);
        return false;
    };
    if (!IsWindowEnabled(m_hTab) || Ask(m_hTab, TCM_GETCURSEL) != 0) return differs("tab control", IDC_TAB_MAIN);
    if (!IsWindowEnabled(m_hReset)) return differs("factory reset", IDC_BUTTON_FACTORYRESET);
    // A page whose drawing is suspended is not shown (WM_SETREDRAW clears its visible bit).
    if (!IsWindowVisible(m_hPage)) return differs("settings page hidden", IDD_PAGEDEF);
    if (!CAppUnderTest::TextOf(m_hStatus).empty()) return differs("status line", IDC_STATIC_STATUS);
    for (HWND c : m_pageChildren)
        if (!IsWindowEnabled(c)) return differs("disabled", GetDlgCtrlID(c));
    // Compares ten characters at once; a '?' from LampImages cannot match a string made by
    // LampsOf, so a null or third image fails here.
    if (LampImages() != lamps) return differs("lamp images", IDC_LAMP_CH1);

    // Every setting's control as the settings table places it, with the value its block bytes give.
    auto checked = [&](int id, bool on) { return Ask(Item(id), BM_GETCHECK) == (on ? BST_CHECKED : BST_UNCHECKED); };
    for (const SettingRow& row : kSettingsTable)
        for (int k = 0; k < SettingInstances(row); ++k) {
            const int at = SettingAddress(row, k);
            const int id = SettingControl(row, k);
            switch (row.form) {
            case SettingForm::Number: {
                // A byte outside the row's range is expected as the nearest limit: with low 1 and
                // high 10, a byte of 0 must show as "1". The text and the spin control, whose id
                // is one higher, are both checked, as they hold the value separately.
                const int value = Clamp(b[at], row.low, row.high);
                if (CAppUnderTest::TextOf(Item(id)) != std::to_wstring(value)) return differs("number text", id);
                if (Ask(Item(id + 1), UDM_GETPOS32) != value) return differs("spin position", id + 1);
                break;
            }
            case SettingForm::OnOff:
                // The masked bits must equal onBits exactly: with mask 0x0C and onBits 0x04, byte
                // 0x07 means checked and byte 0x0C means unchecked.
                if (!checked(id, (b[at] & row.mask) == row.onBits)) return differs("check", id);
                break;
            case SettingForm::Mode:
                // Asks every button of the group, so a second checked one is noticed too. With low
                // 1, high 3 and a byte of 2, just id + 1 may be checked; a byte outside the range
                // expects none.
                for (int mode = row.low; mode <= row.high; ++mode)
                    if (!checked(id + mode - row.low, b[at] == mode)) return differs("radio", id + mode - row.low);
                break;
            case SettingForm::Octets:
                if (IpText(Item(id)) != IpExpected(b, at)) return differs("IP address", id);
                break;
            case SettingForm::Mac:
                for (int i = 0; i < row.width; ++i) {
                    // Two digits and the terminator; byte 10 is expected as "0A", in upper case
                    // with its leading zero.
                    wchar_t hex[3];
                    swprintf(hex, 3, L"%02X", b[at + i]);
                    if (CAppUnderTest::TextOf(Item(id + i)) != hex) return differs("MAC byte", id + i);
                }
                break;
            }
        }

    if (CAppUnderTest::TextOf(m_hFirmwareInfo).empty()) return differs("firmware info", IDC_FIRMWARE_STATIC_INFO2);
    if (!IsWindowEnabled(m_hFirmwarePath)) return differs("disabled", IDC_FIRMWARE_EDIT_PATH);
    if (!IsWindowEnabled(m_hFirmwareBrowse)) return differs("disabled", IDC_FIRMWARE_BUTTON_BROWSE);
    // Clears the reason a previous failed poll may have left in the caller's string.
    why.clear();
    return true;
}
