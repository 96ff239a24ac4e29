// The settings page in the real program, against the simulated controller: what it shows
// for each controller, the lamps as they appear on the screen, and the exact frames that
// the user's actions send.
//
// The program opens COM70, the simulator sits on COM71 at the far end of a virtual cable.
// Each test pays for starting the program and connecting, so related cases share one run.
#include <gtest/gtest.h>
#include <iostream>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/MainFormIds.h"
#include "resources/PageDefIds.h"
#include "sim/SimulatorPort.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/HeldThread.h"
#include "tests/support/TestText.h"

namespace {
constexpr int kAppPort = 70;
constexpr int kSimPort = 71;

constexpr COLORREF kLampOn = RGB(52, 165, 53);
constexpr COLORREF kLampOff = RGB(144, 144, 144);
constexpr COLORREF kLampBypass = RGB(229, 98, 62);

constexpr uint8_t kWriteBlock = 0x28;
constexpr uint8_t kSetChannels = 0x23;
constexpr uint8_t kSetRun = 0x22;
constexpr uint8_t kSetBypass = 0x32;
constexpr uint8_t kGetStatus = 0x21;
const std::vector<uint8_t> kKeepAliveFrame = {0xF1, 0x41, 0x00, 0x2A, 0x00, 0x6B, 0xF2};

using Block = CControllerModel::Block;
using Status = CControllerModel::Status;
using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

// A settings image in which every field the page shows has its own recognisable value.
Block KnownSettings()
{
    Block b = CControllerModel::DefaultSettings();
    b[16] = 0x5C; // statusRequestArg
    b[17] = 7;    // systemId
    b[18] = 4;    // runSwitchPushTime
    b[19] = 1;    // dcOutputMode: always on
    for (int k = 0; k < 8; ++k) {
        b[32 + 3 * k] = 0;
        b[33 + 3 * k] = static_cast<uint8_t>(10 + 11 * k); // on delays 10, 21, ... 87
        b[34 + 3 * k] = static_cast<uint8_t>(200 + 5 * k); // off delays 200 ... 235
    }
    b[32 + 3 * 5] = 2; // channel 6 under manual control
    b[32 + 3 * 6] = 1; // channel 7 in a mode the program does not know
    const uint8_t mac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::copy(mac, mac + 6, b.begin() + 64);
    b[70] = 0xA5;
    const uint8_t ip[12] = {192, 168, 0, 100, 192, 168, 0, 1, 255, 255, 255, 0};
    std::copy(ip, ip + 12, b.begin() + 71);
    for (int i = 83; i <= 92; ++i) b[i] = static_cast<uint8_t>(0x80 + i - 83);
    b[112] = 0x06; // optionFlags: channel switch lock clear, two other bits set
    return b;
}

Bytes StatusFrame(const Status& s)
{
    return CControllerModel::MakeFrame(0x41, Bytes(s.begin(), s.end()));
}

Bytes WriteFrame(uint32_t address, const Bytes& data)
{
    Bytes payload;
    payload.reserve(6 + data.size());
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(address >> (8 * i)));
    payload.push_back(static_cast<uint8_t>(data.size()));
    payload.push_back(static_cast<uint8_t>(data.size() >> 8));
    for (uint8_t b : data) payload.push_back(b);
    return CControllerModel::MakeFrame(kWriteBlock, payload);
}

// The colour at the centre of a lamp as the screen shows it (no wait, for timing).
COLORREF ScreenLamp(const CAppUnderTest& app, int lampId)
{
    HWND lamp = app.Control(lampId);
    RECT r{};
    if (!lamp || !GetWindowRect(lamp, &r)) return CLR_INVALID;
    HDC screen = GetDC(nullptr);
    if (!screen) return CLR_INVALID;
    // The lamp images are 21 x 21 pixels; the control takes the image's size.
    COLORREF c = GetPixel(screen, r.left + 10, r.top + 10);
    ReleaseDC(nullptr, screen);
    return c;
}

std::string ColourName(COLORREF c)
{
    if (c == kLampOn) return "on";
    if (c == kLampOff) return "off";
    if (c == kLampBypass) return "bypass";
    char buf[32];
    std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// The four fields of an IP address control, left to right ("" for a blank field).
std::vector<std::wstring> IpFields(const CAppUnderTest& app, int id)
{
    std::vector<std::pair<LONG, HWND>> edits;
    HWND ip = app.Control(id);
    for (HWND c = ip ? GetWindow(ip, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        edits.push_back({r.left, c});
    }
    std::sort(edits.begin(), edits.end());
    std::vector<std::wstring> fields;
    for (auto& e : edits) fields.push_back(CAppUnderTest::TextOf(e.second));
    return fields;
}

std::wstring IpText(const CAppUnderTest& app, int id)
{
    std::vector<std::wstring> f = IpFields(app, id);
    std::wstring s;
    for (size_t i = 0; i < f.size(); ++i) s += (i ? L"." : L"") + f[i];
    return s;
}

LRESULT SendTo(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hWnd, msg, wp, lp, SMTO_ABORTIFHUNG, 3000, &result);
    return static_cast<LRESULT>(result);
}

LPARAM SpinUpArrow(HWND spin)
{
    RECT r{};
    GetClientRect(spin, &r);
    return MAKELPARAM(r.right / 2, r.bottom / 4);
}

// One click on the up arrow of a vertical spin control, as the mouse gives it.
void ClickSpinUp(HWND spin)
{
    const LPARAM at = SpinUpArrow(spin);
    PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(spin, WM_LBUTTONUP, 0, at);
}

// The same click, sent: it returns once the control has taken it and its edit has told the
// page of the change.
void SendSpinUp(HWND spin)
{
    const LPARAM at = SpinUpArrow(spin);
    SendTo(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendTo(spin, WM_LBUTTONUP, 0, at);
}

// What the simulated controller reports at connection.
struct Controller {
    std::string model = "ZE-FODN8";
    uint8_t firmware[4] = {2, 5, 6, 1};
    Block settings = KnownSettings();
    Status status{};
};

// The end-to-end rig with what the settings page's tests do through it.
class CSettingsRig : public CEndToEndRig {
public:
    CSettingsRig() : CEndToEndRig(kAppPort, kSimPort, L"failed-settings-") {}

    ::testing::AssertionResult Start(const std::vector<std::wstring>& args = {})
    {
        if (!Open()) // every reply byte on its own, at 9600 baud
            return ::testing::AssertionFailure() << Error();
        if (!StartProgram(args)) return ::testing::AssertionFailure() << Error();
        if (!CAppUnderTest::WaitFor([&] { return m_app.Control(IDC_SPIN_SYSTEMID) != nullptr; }, 10000))
            return ::testing::AssertionFailure() << "the settings page did not appear";
        return ::testing::AssertionSuccess();
    }

    // Sets the simulator up as this controller and connects; returns once the status that
    // follows the settings read has been answered and shown.
    ::testing::AssertionResult Connect(const Controller& c)
    {
        SetController(c);
        m_sim.ClearRecords();
        if (!m_app.Click(IDC_BUTTON_CONNECT)) return ::testing::AssertionFailure() << "no Connect button";
        if (!m_sim.WaitForFrame(kGetStatus, 20000))
            return ::testing::AssertionFailure() << "the program did not connect (no status request)";
        m_sim.WaitUntilSent(2000);
        if (!CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_BUTTON_BYPASS_ONOFF); }, 5000))
            return ::testing::AssertionFailure() << "the page was not enabled";
        Settle();
        return ::testing::AssertionSuccess();
    }

    void SetController(const Controller& c)
    {
        m_sim.Model([&](CControllerModel& m) {
            m.SetModelName(c.model);
            m.SetModelCode(0x38);
            m.SetFirmwareVersion(c.firmware[0], c.firmware[1], c.firmware[2], c.firmware[3]);
            m.SetSettings(c.settings);
            m.SetStatus(c.status);
        });
    }

    ::testing::AssertionResult Disconnect()
    {
        m_app.Click(IDC_BUTTON_CONNECT);
        if (!CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_BUTTON_BYPASS_ONOFF); }, 10000))
            return ::testing::AssertionFailure() << "the page stayed enabled after the disconnect";
        Settle();
        return ::testing::AssertionSuccess();
    }

    // Lets the program handle what it has been sent.
    void Settle(DWORD ms = 300) { Sleep(ms); }

    // Sends a status the controller reports by itself; the program shows every status.
    void PushStatus(const Status& s)
    {
        m_sim.SetStatus(s);
        m_sim.SendRaw(StatusFrame(s));
        m_sim.WaitUntilSent(2000);
    }

    std::vector<Bytes> WritesSeen() const
    {
        std::vector<Bytes> w;
        for (const SimFrame& f : m_sim.FramesWithCode(kWriteBlock)) w.push_back(f.bytes);
        return w;
    }

    void SaveScreenshot(const wchar_t* name)
    {
        std::wstring path = m_app.SaveScreenshot(name);
        EXPECT_FALSE(path.empty()) << "screenshot " << Narrow(name);
    }
};

// ---- Display ----

// Everything the page shows from the settings, compared with the record it came from.
void ExpectSettingsShown(const CAppUnderTest& app, const Block& b, const char* what)
{
    SCOPED_TRACE(what);
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    EXPECT_EQ(clamp(b[17], 1, 250), app.SpinPosition(IDC_SPIN_SYSTEMID));
    EXPECT_EQ(std::to_wstring(clamp(b[17], 1, 250)), app.Text(IDC_EDIT_SYSTEMID));
    EXPECT_EQ(clamp(b[18], 0, 10), app.SpinPosition(IDC_SPIN_RUNSW_PUSHTIME));
    EXPECT_EQ(std::to_wstring(clamp(b[18], 0, 10)), app.Text(IDC_EDIT_RUNSW_PUSHTIME));
    EXPECT_EQ((b[112] & 1) ? BST_CHECKED : BST_UNCHECKED, app.CheckState(IDC_CHECK_CHSW_LOCK));
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(b[19] == mode ? BST_CHECKED : BST_UNCHECKED, app.CheckState(IDC_RADIO_DC0 + mode))
            << "radio " << mode;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(b[32 + 3 * k] == 2 ? BST_CHECKED : BST_UNCHECKED, app.CheckState(IDC_CHECK_CH1_UNCONTROL + k))
            << "channel " << k + 1;
        EXPECT_EQ(clamp(b[33 + 3 * k], 0, 240), app.SpinPosition(IDC_SPIN_CH1_ONDELAY + 2 * k)) << "channel " << k + 1;
        EXPECT_EQ(std::to_wstring(clamp(b[33 + 3 * k], 0, 240)), app.Text(IDC_EDIT_CH1_ONDELAY + 2 * k))
            << "channel " << k + 1;
        EXPECT_EQ(clamp(b[34 + 3 * k], 0, 240), app.SpinPosition(IDC_SPIN_CH1_OFFDELAY + 2 * k)) << "channel " << k + 1;
        EXPECT_EQ(std::to_wstring(clamp(b[34 + 3 * k], 0, 240)), app.Text(IDC_EDIT_CH1_OFFDELAY + 2 * k))
            << "channel " << k + 1;
    }
    auto ipText = [&](int at) {
        if (!b[at] && !b[at + 1] && !b[at + 2] && !b[at + 3]) return std::wstring(L"...");
        return std::to_wstring(b[at]) + L"." + std::to_wstring(b[at + 1]) + L"." + std::to_wstring(b[at + 2]) + L"." +
               std::to_wstring(b[at + 3]);
    };
    EXPECT_EQ(ipText(71), IpText(app, IDC_IPADDR_IP));
    EXPECT_EQ(ipText(75), IpText(app, IDC_IPADDR_GATEWAY));
    EXPECT_EQ(ipText(79), IpText(app, IDC_IPADDR_SUBNET));
    for (int k = 0; k < 6; ++k) {
        wchar_t hex[3];
        swprintf(hex, 3, L"%02X", b[64 + k]);
        EXPECT_EQ(std::wstring(hex), app.Text(IDC_EDIT_MAC1 + k)) << "MAC byte " << k + 1;
    }
}

void ExpectNothingShown(const CAppUnderTest& app)
{
    EXPECT_EQ(1, app.SpinPosition(IDC_SPIN_SYSTEMID));
    EXPECT_EQ(L"1", app.Text(IDC_EDIT_SYSTEMID));
    EXPECT_EQ(0, app.SpinPosition(IDC_SPIN_RUNSW_PUSHTIME));
    EXPECT_EQ(L"0", app.Text(IDC_EDIT_RUNSW_PUSHTIME));
    EXPECT_EQ(BST_UNCHECKED, app.CheckState(IDC_CHECK_CHSW_LOCK));
    for (int id : {IDC_RADIO_DC0, IDC_RADIO_DC1, IDC_RADIO_DC2}) EXPECT_EQ(BST_UNCHECKED, app.CheckState(id)) << id;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(BST_UNCHECKED, app.CheckState(IDC_CHECK_CH1_UNCONTROL + k)) << k;
        EXPECT_EQ(0, app.SpinPosition(IDC_SPIN_CH1_ONDELAY + 2 * k)) << k;
        EXPECT_EQ(0, app.SpinPosition(IDC_SPIN_CH1_OFFDELAY + 2 * k)) << k;
        EXPECT_EQ(L"0", app.Text(IDC_EDIT_CH1_ONDELAY + 2 * k)) << k;
    }
    for (int id : {IDC_IPADDR_IP, IDC_IPADDR_GATEWAY, IDC_IPADDR_SUBNET}) EXPECT_EQ(L"...", IpText(app, id)) << id;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(L"", app.Text(IDC_EDIT_MAC1 + k)) << k;
}

const int kDcSectionIds[] = {IDC_FRAME_DC, IDC_STATIC_DC, IDC_RADIO_DC0, IDC_RADIO_DC1, IDC_RADIO_DC2};
const int kNetworkSectionIds[] = {IDC_FRAME_NETWORK,  IDC_STATIC_IPADDR, IDC_IPADDR_IP,       IDC_STATIC_GATEWAY,
                                  IDC_IPADDR_GATEWAY, IDC_STATIC_SUBNET, IDC_IPADDR_SUBNET,   IDC_STATIC_MAC,
                                  IDC_EDIT_MAC1,      IDC_EDIT_MAC2,     IDC_EDIT_MAC3,       IDC_EDIT_MAC4,
                                  IDC_EDIT_MAC5,      IDC_EDIT_MAC6,     IDC_BUTTON_NET_APPLY};

void ExpectSections(const CAppUnderTest& app, bool dc, bool network)
{
    for (int id : kDcSectionIds) EXPECT_EQ(dc, app.IsVisible(id)) << "DC output control " << id;
    for (int id : kNetworkSectionIds) EXPECT_EQ(network, app.IsVisible(id)) << "network control " << id;
}

TEST(SettingsPageE2E, ShowsEachControllerItsSettingsSectionsAndManualControl)
{
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start());

    {
        SCOPED_TRACE("no controller");
        ExpectNothingShown(rig.App());
        ExpectSections(rig.App(), false, false);
    }

    struct Case {
        const char* model;
        uint8_t firmware[4];
        int systemId; // -1: as in the known image
        uint8_t editLock;
        bool dc, network;
    } cases[] = {
        {"ZE-FO8", {2, 5, 6, 0}, -1, 0x00, false, false},
        {"ZE-FOD8", {2, 5, 6, 1}, 0, 0x05, true, false},
        {"ZE-FON8", {2, 5, 6, 1}, 251, 0x80, false, true},
        {"ZE-FODN8", {2, 5, 6, 1}, -1, 0x00, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Controller ctl;
        ctl.model = c.model;
        std::copy(c.firmware, c.firmware + 4, ctl.firmware);
        if (c.systemId >= 0) ctl.settings[17] = static_cast<uint8_t>(c.systemId);
        ctl.status[3] = c.editLock;
        ASSERT_TRUE(rig.Connect(ctl));

        ExpectSettingsShown(rig.App(), ctl.settings, c.model);
        ExpectSections(rig.App(), c.dc, c.network);

        // Manual control: below 2.5.6.1 never; from it on, wherever the lock bit is clear.
        const bool newEnough = c.firmware[3] >= 1;
        for (int k = 0; k < 8; ++k) {
            const bool locked = (c.editLock >> k) & 1;
            EXPECT_EQ(newEnough && !locked, rig.App().IsEnabled(IDC_CHECK_CH1_UNCONTROL + k)) << "manual box " << k + 1;
            // Delays: only unlocked channels in normal mode (channel 6 is manual, 7 in mode 1).
            const bool delays = !locked && ctl.settings[32 + 3 * k] == 0;
            for (int id : {IDC_EDIT_CH1_ONDELAY + 2 * k, IDC_SPIN_CH1_ONDELAY + 2 * k, IDC_EDIT_CH1_OFFDELAY + 2 * k,
                           IDC_SPIN_CH1_OFFDELAY + 2 * k})
                EXPECT_EQ(delays, rig.App().IsEnabled(id)) << "delay control " << id;
        }

        // Showing the settings, clamped or not, writes nothing back.
        rig.Settle(800);
        EXPECT_TRUE(rig.WritesSeen().empty()) << "a refresh wrote " << rig.WritesSeen().size() << " frames";

        if (std::string(c.model) == "ZE-FODN8") rig.SaveScreenshot(L"settings-page-fodn");

        ASSERT_TRUE(rig.Disconnect());
        SCOPED_TRACE("after the disconnect");
        ExpectNothingShown(rig.App());
        ExpectSections(rig.App(), false, false);
    }
}

// The page changes only the controls whose state differs: after a controller with other
// settings every control shows the new ones, also where they equal what a disconnected page
// shows.
TEST(SettingsPageE2E, SecondControllerShowsItsOwnSettings)
{
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start());
    Controller first;
    first.status[3] = 0x21; // channels 1 and 6 locked
    ASSERT_TRUE(rig.Connect(first));
    ExpectSettingsShown(rig.App(), first.settings, "first controller");
    ASSERT_TRUE(rig.Disconnect());

    Controller second;
    second.model = "ZE-FOD8";
    Block& b = second.settings;
    b[17] = 1; // the system id a disconnected page shows
    b[18] = 9;
    b[19] = 2;
    for (int k = 0; k < 8; ++k) {
        b[32 + 3 * k] = k == 0 ? 2 : 0; // only channel 1 manual
        b[33 + 3 * k] = static_cast<uint8_t>(k % 2 ? 0 : 120 + k);
        b[34 + 3 * k] = static_cast<uint8_t>(240 - k);
    }
    const uint8_t mac[6] = {0xF0, 0x0D, 0x00, 0xBE, 0xEF, 0x01};
    std::copy(mac, mac + 6, b.begin() + 64);
    const uint8_t ip[12] = {10, 0, 0, 7, 0, 0, 0, 0, 255, 0, 0, 0}; // no gateway
    std::copy(ip, ip + 12, b.begin() + 71);
    b[112] = 0x07; // channel switch lock set
    ASSERT_TRUE(rig.Connect(second));
    ExpectSettingsShown(rig.App(), second.settings, "second controller");
    ExpectSections(rig.App(), true, false);
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(rig.App().IsEnabled(IDC_CHECK_CH1_UNCONTROL + k)) << "manual box " << k + 1;
        EXPECT_EQ(k != 0, rig.App().IsEnabled(IDC_EDIT_CH1_ONDELAY + 2 * k)) << "on delay " << k + 1;
        EXPECT_EQ(k != 0, rig.App().IsEnabled(IDC_SPIN_CH1_OFFDELAY + 2 * k)) << "off delay spin " << k + 1;
    }
}

TEST(SettingsPageE2E, DebugTraceShowsBothSectionsForEveryModel)
{
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start({L"/debug"}));
    {
        SCOPED_TRACE("no controller");
        ExpectSections(rig.App(), true, true);
        ExpectNothingShown(rig.App());
    }
    Controller ctl;
    ctl.model = "ZE-FO8";
    ASSERT_TRUE(rig.Connect(ctl));
    ExpectSections(rig.App(), true, true);
    ExpectSettingsShown(rig.App(), ctl.settings, "ZE-FO8 with /debug");
}

// The page's controls in the page's order of windows.
std::vector<HWND> PageChildren(HWND page)
{
    std::vector<HWND> children;
    EnumChildWindows(
        page,
        [](HWND child, LPARAM out) {
            reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// What the page's controls hold, read from outside: the text of every edit (the number
// fields, the MAC bytes and the fields inside the IP address controls), the check of every
// button and the position of every spin control, in the page's order of windows.
std::vector<std::wstring> PageLook(HWND page)
{
    const std::vector<HWND> children = PageChildren(page);
    std::vector<std::wstring> look;
    for (HWND child : children) {
        wchar_t name[64] = L"";
        GetClassNameW(child, name, 64);
        const std::wstring id = std::to_wstring(GetDlgCtrlID(child)) + L" ";
        if (_wcsicmp(name, L"Edit") == 0)
            look.push_back(id + L"text " + CAppUnderTest::TextOf(child));
        else if (_wcsicmp(name, L"Button") == 0)
            look.push_back(id + L"check " + std::to_wstring(SendTo(child, BM_GETCHECK, 0, 0)));
        else if (_wcsicmp(name, UPDOWN_CLASSW) == 0)
            look.push_back(id + L"position " + std::to_wstring(SendTo(child, UDM_GETPOS32, 0, 0)));
    }
    return look;
}

// Which of the page's controls are enabled, in the page's order of windows.
std::vector<std::wstring> PageEnabling(HWND page)
{
    const std::vector<HWND> children = PageChildren(page);
    std::vector<std::wstring> enabling;
    for (HWND child : children)
        enabling.push_back(std::to_wstring(GetDlgCtrlID(child)) +
                           (IsWindowEnabled(child) ? L" enabled" : L" disabled"));
    return enabling;
}

// The settings reply has been written to the line up to its last byte.
bool SettingsReplySent(const CSimulatorPort& sim)
{
    const Bytes sent = sim.SentBytes();
    const uint8_t head[] = {0xF1, 0x41, 0x00, 0x47};
    const auto start = std::search(sent.begin(), sent.end(), std::begin(head), std::end(head));
    constexpr size_t kSettingsReplyBytes = 10 + CControllerModel::kBlockSize + 2;
    return start != sent.end() && static_cast<size_t>(sent.end() - start) >= kSettingsReplyBytes;
}

// The page never holds a byte of the settings reply that has not passed its checksum. The
// reply comes slowly, in pieces, and the page's controls are read again and again while it is
// on the line: with a wrong checksum they never show its values, neither while it arrives nor
// once the link is lost for it; with the right one they show them after its last byte.
TEST(SettingsPageE2E, SettingsReplyIsShownOnlyOnceItsChecksumIsRight)
{
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start());
    CAppUnderTest& app = rig.App();
    CSimulatorPort& sim = rig.Sim();
    const HWND page = GetParent(app.Control(IDC_EDIT_SYSTEMID));
    ASSERT_NE(page, nullptr);
    const std::vector<std::wstring> idle = PageLook(page);
    ASSERT_FALSE(idle.empty());
    const std::vector<std::wstring> idleEnabling = PageEnabling(page);
    ASSERT_TRUE(IsWindowVisible(page));
    auto firstDifference = [&idle](const std::vector<std::wstring>& look) {
        for (size_t i = 0; i < idle.size() && i < look.size(); ++i)
            if (look[i] != idle[i]) return Narrow(look[i]) + " (was " + Narrow(idle[i]) + ")";
        return std::string("a control more or less");
    };
    const std::wstring disconnected = app.LangText(L"IDS_MSG_DISCONNECT");

    Controller ctl;
    rig.SetController(ctl);
    for (const bool checksumRight : {false, true}) {
        SCOPED_TRACE(checksumRight ? "checksum right" : "checksum wrong");
        SimFaultOptions faults;
        // The 139 bytes of the settings reply take about 600 ms, within the 1000 ms the
        // program waits for it; every other reply comes in such pieces too.
        faults.splitPieceBytes = 10;
        faults.splitPauseMs = 35;
        if (!checksumRight) faults.corruptCodes.set(0x27);
        sim.SetFaults(faults);
        sim.ClearRecords();
        ASSERT_TRUE(app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(sim.WaitForFrame(0x27, 20000)) << "no settings read";

        // A look counts as taken while the reply was on the line when its last byte had not
        // been written yet once the look was over.
        // Nor is the page shown with its controls enabled before the settings are in.
        // Nor can another page be chosen meanwhile, which would show this one unfinished.
        ASSERT_TRUE(
            CAppUnderTest::WaitFor([&] { return !app.IsEnabled(IDC_TAB_MAIN) || SettingsReplySent(sim); }, 5000));
        ASSERT_FALSE(SettingsReplySent(sim)) << "the tabs could still be chosen when the settings reply was in";
        int looksDuringReply = 0;
        std::string held;
        bool shownEnabled = false;
        bool tabsOpen = false;
        const bool sent = CAppUnderTest::WaitFor(
            [&] {
                const std::vector<std::wstring> look = PageLook(page);
                const bool enabled = IsWindowVisible(page) && PageEnabling(page) != idleEnabling;
                const bool tabs = app.IsEnabled(IDC_TAB_MAIN);
                if (SettingsReplySent(sim)) return true;
                ++looksDuringReply;
                if (look != idle && held.empty()) held = firstDifference(look);
                shownEnabled = shownEnabled || enabled;
                tabsOpen = tabsOpen || tabs;
                return false;
            },
            5000);
        ASSERT_TRUE(sent) << "the settings reply did not go out";
        EXPECT_GE(looksDuringReply, 3) << "too few looks while the reply was on the line";
        std::printf("%d looks at the page while the settings reply was on the line\n", looksDuringReply);
        EXPECT_EQ(held, "") << "the page held a byte of the reply before its checksum was in";
        EXPECT_FALSE(shownEnabled) << "the page was shown enabled before the settings were in";
        EXPECT_FALSE(tabsOpen) << "the tabs could be chosen while the settings reply was on the line";

        if (!checksumRight) {
            // Unanswered, the settings read ends the link; the page holds what it held before.
            std::string heldAfter;
            const bool lost = CAppUnderTest::WaitFor(
                [&] {
                    const std::vector<std::wstring> look = PageLook(page);
                    if (look != idle && heldAfter.empty()) heldAfter = firstDifference(look);
                    return app.Text(IDC_STATIC_STATUS) == disconnected;
                },
                5000);
            ASSERT_TRUE(lost) << "the link was not lost for the bad reply";
            EXPECT_EQ(heldAfter, "") << "the page showed the reply that failed its checksum";
            EXPECT_EQ(PageLook(page), idle);
            // The controls enabled when the identity came are disabled again, and the page
            // whose drawing was suspended for the settings is shown and drawn as before.
            EXPECT_EQ(PageEnabling(page), idleEnabling);
            EXPECT_TRUE(IsWindowVisible(page)) << "the page was left hidden";
            EXPECT_FALSE(app.IsEnabled(IDC_BUTTON_BYPASS_ONOFF));
            EXPECT_TRUE(sim.FramesWithCode(kGetStatus).empty()) << "the settings were taken";
            ExpectNothingShown(app);
        } else {
            ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return app.IsEnabled(IDC_BUTTON_BYPASS_ONOFF); }, 5000))
                << "the page was not enabled after the verified reply";
            ExpectSettingsShown(app, ctl.settings, "after the verified reply");
        }
    }
}

// Picks a language in the form's language list as the user does.
bool ChooseLanguage(CAppUnderTest& app, const std::wstring& name)
{
    HWND list = app.Control(IDC_COMBO_LANGUAGE);
    if (!list) return false;
    for (int i = 0; i < app.ComboCount(IDC_COMBO_LANGUAGE); ++i) {
        if (app.ComboItem(IDC_COMBO_LANGUAGE, i) != name) continue;
        SendTo(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COMBO_LANGUAGE, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(list)) != 0;
    }
    return false;
}

// The stored language choice, put back as it was when the test ends: the choice is kept in
// the machine's registry, which later programs in the same prefix read.
class CStoredLanguageKeeper {
public:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Harlun Electronics\\TavroUtility";
    static constexpr const wchar_t* kValue = L"Language";

    CStoredLanguageKeeper()
    {
        wchar_t buf[256] = L"";
        DWORD size = sizeof buf;
        m_bHad = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS;
        if (m_bHad) m_strValue = buf;
    }
    ~CStoredLanguageKeeper()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (m_bHad)
            RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_strValue.c_str()),
                           static_cast<DWORD>((m_strValue.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, kValue);
        RegCloseKey(key);
    }

private:
    bool m_bHad = false;
    std::wstring m_strValue;
};

TEST(SettingsPageE2E, TextsFollowTheChosenLanguage)
{
    CStoredLanguageKeeper keeper;
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start());
    struct Text {
        int id;
        const wchar_t* english;
        const wchar_t* korean;
    } texts[] = {
        {IDC_PAGEDEF_HEADER, L"Configure the basic operation of the power sequencer.",
         L"\uC21C\uCC28\uC804\uC6D0\uACF5\uAE09\uAE30\uC758 \uAE30\uBCF8\uC801\uC778 \uB3D9\uC791\uC744 "
         L"\uC124\uC815\uD560 \uC218 \uC788\uC2B5\uB2C8\uB2E4."},
        {IDC_STATIC_SYSTEMID, L"&System ID :", nullptr},
        {IDC_CHECK_CHSW_LOCK, L"Channel switch &lock", nullptr},
        {IDC_STATIC_CH1, L"#01", L"#01"},
        {IDC_STATIC_RUN, L"RUN", L"RUN"},
        {IDC_RADIO_DC2, L"Lin&ked to power", nullptr},
        {IDC_STATIC_MAC, L"MA&C address :", nullptr},
        {IDC_BUTTON_NET_APPLY, L"Save &network settings", nullptr},
    };
    ASSERT_TRUE(ChooseLanguage(rig.App(), L"English"));
    for (const Text& t : texts)
        EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return rig.App().Text(t.id) == t.english; }, 3000))
            << t.id << ": " << Narrow(rig.App().Text(t.id));
    // All ten switching buttons share one key.
    for (int id = IDC_BUTTON_CH1_ONOFF; id <= IDC_BUTTON_RUN_ONOFF; ++id)
        EXPECT_EQ(L"\u25CF", rig.App().Text(id)) << id;

    // Back to Korean, which the other tests expect at start.
    ASSERT_TRUE(ChooseLanguage(rig.App(), L"Korean"));
    for (const Text& t : texts) {
        if (!t.korean) continue;
        EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return rig.App().Text(t.id) == t.korean; }, 3000)) << t.id;
    }
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return rig.App().Text(IDC_STATIC_SYSTEMID) != L"&System ID :"; }, 3000));
}

// ---- Lamps ----

struct LampCase {
    const char* what;
    uint8_t flags, high, low;
    const char* lamps; // channels 1..8, BYPASS, RUN: o on, - off, b bypass colour
};

[[maybe_unused]] COLORREF LampColourOf(char c)
{
    return c == 'o' ? kLampOn : (c == 'b' ? kLampBypass : kLampOff);
}

std::string ShownLamps(const CAppUnderTest& app)
{
    std::string s;
    for (int i = 0; i < 10; ++i) {
        COLORREF c = ScreenLamp(app, IDC_LAMP_CH1 + i);
        s += c == kLampOn ? 'o' : (c == kLampOff ? '-' : (c == kLampBypass ? 'b' : '?'));
    }
    return s;
}

TEST(SettingsPageE2E, LampsShowTheLiveState)
{
    CSettingsRig rig;
    ASSERT_TRUE(rig.Start());
    Controller ctl;
    ASSERT_TRUE(rig.Connect(ctl));
    rig.App().CaptureControl(IDC_LAMP_CH1); // brings the window to the top
    EXPECT_EQ("----------", ShownLamps(rig.App())) << "connected, everything off";

    const LampCase cases[] = {
        {"channels 4 and 5", 0x00, 0x01, 0x08, "---oo-----"},
        {"channels 1 and 8", 0x00, 0x08, 0x01, "o------o--"},
        {"every channel", 0x00, 0x0F, 0x0F, "oooooooo--"},
        {"unused high bits", 0x00, 0xF0, 0xF0, "----------"},
        {"BYPASS lights every channel", 0x04, 0x00, 0x00, "oooooooob-"},
        {"BYPASS with some channels", 0x04, 0x02, 0x01, "oooooooob-"},
        {"RUN", 0x01, 0x0F, 0x0F, "oooooooo-o"},
        {"RUN and BYPASS", 0x05, 0x00, 0x00, "oooooooobo"},
        {"unused state bits", 0xBA, 0x00, 0x00, "----------"},
        {"all off", 0x00, 0x00, 0x00, "----------"},
    };
    for (const LampCase& c : cases) {
        rig.PushStatus(Status{c.flags, 0, 0, 0, c.high, c.low});
        const bool shown = CAppUnderTest::WaitFor([&] { return ShownLamps(rig.App()) == c.lamps; }, 3000);
        EXPECT_TRUE(shown) << c.what << ": shown " << ShownLamps(rig.App()) << ", expected " << c.lamps;
    }

    // Screenshot of the lamps under BYPASS, for a look by eye.
    rig.PushStatus(Status{0x05, 0, 0, 0, 0x00, 0x00});
    CAppUnderTest::WaitFor([&] { return ShownLamps(rig.App()) == "oooooooobo"; }, 3000);
    rig.SaveScreenshot(L"settings-page-fodn-bypass-run");

    // RUN lamp blinking: samples of the RUN lamp and the times its colour changed.
    auto watchRun = [&](double forMs, std::vector<double>& changes, std::vector<COLORREF>& seen) {
        const double start = rig.Sim().NowMs();
        COLORREF last = ScreenLamp(rig.App(), IDC_LAMP_RUN);
        seen.push_back(last);
        while (rig.Sim().NowMs() - start < forMs) {
            Sleep(10);
            COLORREF c = ScreenLamp(rig.App(), IDC_LAMP_RUN);
            if (c != last) {
                changes.push_back(rig.Sim().NowMs());
                seen.push_back(c);
                last = c;
            }
        }
    };

    rig.PushStatus(Status{0x40, 0, 0, 0, 0x00, 0x00});
    std::vector<double> changes;
    std::vector<COLORREF> seen;
    watchRun(2600, changes, seen);
    ASSERT_GE(changes.size(), 4u) << "the RUN lamp did not blink";
    for (COLORREF c : seen) EXPECT_TRUE(c == kLampOn || c == kLampOff) << ColourName(c);
    for (size_t i = 1; i < changes.size(); ++i) {
        const double gap = changes[i] - changes[i - 1];
        EXPECT_GT(gap, 300.0) << "blink step " << i;
        EXPECT_LT(gap, 800.0) << "blink step " << i;
    }
    // The other lamps stay as the status says while RUN blinks.
    EXPECT_EQ("---------", ShownLamps(rig.App()).substr(0, 9));

    // A second status with the blink bit does not restart the timer. The lamp is watched
    // without a break while the status arrives at least 300 ms into a period: kept, that
    // period lasts its 500 ms; restarted, it would last until a whole period after the status,
    // 800 ms or more. (Watched in two spells, a blink step could fall between them on a loaded
    // machine and the next one be taken for a restart.)
    {
        std::vector<double> changes;
        double pushed = -1;
        const double start = rig.Sim().NowMs();
        COLORREF last = ScreenLamp(rig.App(), IDC_LAMP_RUN);
        while (rig.Sim().NowMs() - start < 2500) {
            Sleep(10);
            const COLORREF c = ScreenLamp(rig.App(), IDC_LAMP_RUN);
            const double now = rig.Sim().NowMs();
            if (c != last) {
                changes.push_back(now);
                last = c;
            }
            if (pushed < 0 && !changes.empty() && now - changes.back() >= 300) {
                pushed = now;
                rig.PushStatus(Status{0x40, 0, 0, 0, 0x00, 0x00});
            }
        }
        ASSERT_GE(pushed, 0.0) << "no blink step to time the second status by";
        const auto after = std::find_if(changes.begin(), changes.end(), [&](double t) { return t > pushed; });
        ASSERT_NE(after, changes.end()) << "the blink stopped after a second blinking status";
        ASSERT_NE(after, changes.begin());
        const double period = *after - *(after - 1);
        EXPECT_LT(period, 800.0) << "the blink restarted its period with the second status, which came "
                                 << pushed - *(after - 1) << " ms into the period";
        EXPECT_GT(period, 300.0);
    }

    // Blink bit cleared: RUN shows bit 0 at once and stays.
    for (uint8_t flags : {0x01, 0x00}) {
        SCOPED_TRACE(flags ? "stopped with RUN on" : "stopped with RUN off");
        rig.PushStatus(Status{0x40, 0, 0, 0, 0x00, 0x00});
        Sleep(600);
        rig.PushStatus(Status{flags, 0, 0, 0, 0x00, 0x00});
        const COLORREF expected = flags ? kLampOn : kLampOff;
        EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(rig.App(), IDC_LAMP_RUN) == expected; }, 400))
            << ColourName(ScreenLamp(rig.App(), IDC_LAMP_RUN));
        // The lamp may have matched by a blink step before the status was handled; on a loaded
        // machine give the status more than one blink period to arrive before watching.
        Sleep(600);
        std::vector<double> later;
        std::vector<COLORREF> s;
        watchRun(1300, later, s);
        EXPECT_TRUE(later.empty()) << "the RUN lamp went on changing " << later.size() << " times";
        EXPECT_EQ(expected, ScreenLamp(rig.App(), IDC_LAMP_RUN)) << ColourName(ScreenLamp(rig.App(), IDC_LAMP_RUN));
    }
}

// ---- Writes ----

class WritesTest : public ::testing::Test {
protected:
    // One program for the suite; each test connects it afresh to the same controller, so that
    // no test depends on what another one changed, or on running first.
    static void SetUpTestSuite()
    {
        s_rig = new CSettingsRig;
        s_started = s_rig->Start();
    }
    static void TearDownTestSuite()
    {
        delete s_rig;
        s_rig = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << "the program did not start";
        Controller ctl;
        ctl.status = Status{0x00, 0, 0, 0, 0x00, 0x04}; // channel 3 on
        ASSERT_TRUE(rig().Connect(ctl));
        rig().Sim().ClearRecords();
    }
    void TearDown() override
    {
        if (app().IsEnabled(IDC_BUTTON_BYPASS_ONOFF)) {
            EXPECT_TRUE(rig().Disconnect());
        }
    }
    static CSettingsRig& rig() { return *s_rig; }
    static CAppUnderTest& app() { return s_rig->App(); }

    // Waits until the line has gone idle after the requests of a test: the program sends the
    // keep-alive once 3 s have passed without a request, so whatever else it had on its way
    // has been received before it.
    static ::testing::AssertionResult LineGoesIdle()
    {
        if (CAppUnderTest::WaitFor(
                [] {
                    const std::vector<SimFrame> f = rig().Sim().Frames();
                    return !f.empty() && f.back().bytes == kKeepAliveFrame;
                },
                8000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no keep-alive followed the requests";
    }

    // Every request received since the test began except the keep-alives, in order.
    static std::vector<std::string> RequestsSent()
    {
        std::vector<std::string> sent;
        for (const SimFrame& f : rig().Sim().Frames())
            if (f.bytes != kKeepAliveFrame) sent.push_back(Hex(f.bytes));
        return sent;
    }

    static CSettingsRig* s_rig;
    static bool s_started;
};
CSettingsRig* WritesTest::s_rig = nullptr;
bool WritesTest::s_started = false;

TEST_F(WritesTest, SpinClicksWriteTheSystemIdOnceHalfASecondAfterTheLast)
{
    HWND spin = app().Control(IDC_SPIN_SYSTEMID);
    ASSERT_NE(nullptr, spin);
    ASSERT_EQ(7, app().SpinPosition(IDC_SPIN_SYSTEMID));

    // Five clicks that the page takes one after the other: the window is held while they are
    // posted, so that no time on the test's side can come between them.
    double released = 0;
    {
        CHeldThread busy(spin);
        ASSERT_TRUE(busy.IsHeld());
        for (int i = 0; i < 5; ++i) ClickSpinUp(spin);
        released = rig().Sim().NowMs();
    }
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return app().SpinPosition(IDC_SPIN_SYSTEMID) == 12; }, 5000))
        << "spin at " << app().SpinPosition(IDC_SPIN_SYSTEMID);
    EXPECT_EQ(L"12", app().Text(IDC_EDIT_SYSTEMID));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kWriteBlock, 5000));
    ASSERT_TRUE(LineGoesIdle());
    std::vector<SimFrame> writes = rig().Sim().FramesWithCode(kWriteBlock);
    ASSERT_EQ(1u, writes.size());
    // F1 41 00 28 11 00 00 00 01 00 0C 07 F2 has the frame layer's checksum.
    EXPECT_EQ(Hex(Bytes{0xF1, 0x41, 0x00, 0x28, 0x11, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x07, 0xF2}),
              Hex(writes[0].bytes));
    EXPECT_EQ(Hex(WriteFrame(17, {12})), Hex(writes[0].bytes));
    // The clicks were taken after the release: no write can come sooner than 500 ms after it.
    EXPECT_GE(writes[0].timeMs - released, 500.0) << "written before 500 ms had passed since the clicks";
    EXPECT_EQ(12, rig().Sim().Settings()[17]);

    // A click while a write is pending starts the half second again. The page takes one click
    // and is held at once, until that click's half second is over; the next click is posted
    // while it is held, so the page takes it before its timer can fire.
    rig().Sim().ClearRecords();
    double second = 0;
    {
        const double sending = rig().Sim().NowMs();
        SendSpinUp(spin); // returns once the page has taken it
        const double taken = rig().Sim().NowMs();
        CHeldThread busy(spin);
        ASSERT_TRUE(busy.IsHeld());
        ASSERT_LT(rig().Sim().NowMs() - sending, 450.0) << "the page was held only after its timer was due";
        const double heldFor = rig().Sim().NowMs() - taken;
        if (heldFor < 700.0) Sleep(static_cast<DWORD>(700.0 - heldFor));
        ClickSpinUp(spin);
        second = rig().Sim().NowMs();
    }
    ASSERT_TRUE(rig().Sim().WaitForFrame(kWriteBlock, 5000));
    ASSERT_TRUE(LineGoesIdle());
    writes = rig().Sim().FramesWithCode(kWriteBlock);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(Hex(WriteFrame(17, {14})), Hex(writes[0].bytes));
    EXPECT_GE(writes[0].timeMs - second, 500.0) << "the second click did not start the half second again";
    EXPECT_EQ(14, rig().Sim().Settings()[17]);
}

TEST_F(WritesTest, ChannelRunAndBypassButtons)
{
    // Channel 3 is on: its button switches it off, and only it.
    ASSERT_TRUE(app().Click(IDC_BUTTON_CH3_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetChannels, 3000, 1));
    // The answer's status shows it: lamp 3 goes off.
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_CH3) == kLampOff; }, 2000));

    // Channel 6 (high nibble) is off: it is switched on.
    ASSERT_TRUE(app().Click(IDC_BUTTON_CH6_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetChannels, 3000, 2));
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_CH6) == kLampOn; }, 2000));

    // RUN on; the controller reports it, and from then on the channel buttons send nothing.
    ASSERT_TRUE(app().Click(IDC_BUTTON_RUN_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetRun, 3000, 1));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_RUN) == kLampOn; }, 2000));
    for (int id = IDC_BUTTON_CH1_ONOFF; id <= IDC_BUTTON_CH8_ONOFF; ++id) app().Click(id);

    // BYPASS has no such guard. Its click is taken after the channel buttons', so whatever
    // they sent would be on the line before it.
    ASSERT_TRUE(app().Click(IDC_BUTTON_BYPASS_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetBypass, 3000, 1));
    EXPECT_EQ(2u, rig().Sim().FramesWithCode(kSetChannels).size()) << "a channel button sent while RUN was on";
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_BYPASS) == kLampBypass; }, 2000));

    // With BYPASS on, its button switches it off; RUN's button stops RUN.
    ASSERT_TRUE(app().Click(IDC_BUTTON_BYPASS_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetBypass, 3000, 2));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_BYPASS) == kLampOff; }, 2000));
    ASSERT_TRUE(app().Click(IDC_BUTTON_RUN_ONOFF));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kSetRun, 3000, 2));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return ScreenLamp(app(), IDC_LAMP_RUN) == kLampOff; }, 2000));

    // Only the requests the buttons stand for went out, each once.
    ASSERT_TRUE(LineGoesIdle());
    EXPECT_EQ(RequestsSent(), (std::vector<std::string>{
                                  Hex(CControllerModel::MakeFrame(kSetChannels, {0x00, 0x04, 0x00, 0x00})),
                                  Hex(CControllerModel::MakeFrame(kSetChannels, {0x02, 0x00, 0x02, 0x00})),
                                  Hex(CControllerModel::MakeFrame(kSetRun, {0x01})),
                                  Hex(CControllerModel::MakeFrame(kSetBypass, {0x44})),
                                  Hex(CControllerModel::MakeFrame(kSetBypass, {0x40})),
                                  Hex(CControllerModel::MakeFrame(kSetRun, {0x00})),
                              }));
}

TEST_F(WritesTest, BoxesAndRadioButtonsWriteTheirFieldAtOnce)
{
    struct Case {
        const char* what;
        int id;
        Bytes frame;
    } cases[] = {
        {"manual control of channel 2", IDC_CHECK_CH2_UNCONTROL, WriteFrame(35, {2})},
        {"DC output linked to the power switch", IDC_RADIO_DC2, WriteFrame(19, {2})},
        {"DC output not controlled", IDC_RADIO_DC0, WriteFrame(19, {0})},
        {"channel switch lock over option flags 0x06", IDC_CHECK_CHSW_LOCK, WriteFrame(112, {0x07})},
        {"channel switch lock cleared again", IDC_CHECK_CHSW_LOCK, WriteFrame(112, {0x06})},
        {"manual control of channel 2 cleared", IDC_CHECK_CH2_UNCONTROL, WriteFrame(35, {0})},
    };
    const int channel2Delays[] = {IDC_EDIT_CH2_ONDELAY, IDC_EDIT_CH2_OFFDELAY, IDC_SPIN_CH2_ONDELAY,
                                  IDC_SPIN_CH2_OFFDELAY};
    for (int id : channel2Delays) ASSERT_TRUE(app().IsEnabled(id)) << id;

    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expected.push_back(Hex(c.frame));
        ASSERT_TRUE(app().PressButton(c.id));
        ASSERT_TRUE(rig().Sim().WaitForFrame(kWriteBlock, 3000, expected.size()));
        EXPECT_EQ(Hex(c.frame), Hex(rig().Sim().FramesWithCode(kWriteBlock).back().bytes));
        if (c.id == IDC_CHECK_CH2_UNCONTROL) {
            // The delays follow the box at once, without waiting for a status.
            const bool manual = c.frame[10] == 2;
            EXPECT_TRUE(rig().Sim().FramesWithCode(kGetStatus).empty());
            for (int id : channel2Delays) EXPECT_EQ(!manual, app().IsEnabled(id)) << id;
        }
        if (c.id >= IDC_RADIO_DC0 && c.id <= IDC_RADIO_DC2) {
            // The page checks its radio buttons as plain ones; a click still checks the one
            // clicked and clears the others.
            for (int id = IDC_RADIO_DC0; id <= IDC_RADIO_DC2; ++id)
                EXPECT_EQ(id == c.id ? BST_CHECKED : BST_UNCHECKED, app().CheckState(id)) << "radio " << id;
        }
    }
    // Each box and button wrote its field once.
    ASSERT_TRUE(LineGoesIdle());
    EXPECT_EQ(RequestsSent(), expected);
}

TEST_F(WritesTest, NetworkApplyWritesTheWholeAreaWithTheUninterpretedBytesAsRead)
{
    const wchar_t* macTexts[6] = {L"00", L"1A", L"2b", L"G0", L"", L"7"};
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(app().SetText(IDC_EDIT_MAC1 + k, macTexts[k]));
    // The gateway control made entirely blank; the others keep what they show.
    SendTo(app().Control(IDC_IPADDR_GATEWAY), IPM_CLEARADDRESS, 0, 0);
    ASSERT_EQ(L"...", IpText(app(), IDC_IPADDR_GATEWAY));
    ASSERT_EQ(L"192.168.0.100", IpText(app(), IDC_IPADDR_IP));

    ASSERT_TRUE(app().Click(IDC_BUTTON_NET_APPLY));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kWriteBlock, 3000, 1));
    const Block known = KnownSettings();
    Bytes area = {0x00, 0x1A, 0x2B, 0x00, 0x00, 0x07, known[70], 192, 168, 0, 100, 0, 0, 0, 0, 255, 255, 255, 0};
    area.insert(area.end(), known.begin() + 83, known.begin() + 93);
    ASSERT_EQ(29u, area.size());
    const Bytes first = WriteFrame(64, area);
    EXPECT_EQ(Hex(first), Hex(rig().Sim().FramesWithCode(kWriteBlock).back().bytes));
    // The edits keep what the user typed.
    EXPECT_EQ(L"2B", app().Text(IDC_EDIT_MAC3)); // shown in upper case
    EXPECT_EQ(L"G0", app().Text(IDC_EDIT_MAC4));

    // Another address typed into the IP control goes out as typed, first octet first.
    SendTo(app().Control(IDC_IPADDR_GATEWAY), IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 1, 2, 254));
    ASSERT_TRUE(app().Click(IDC_BUTTON_NET_APPLY));
    ASSERT_TRUE(rig().Sim().WaitForFrame(kWriteBlock, 3000, 2));
    area[11] = 10;
    area[12] = 1;
    area[13] = 2;
    area[14] = 254;
    // Each apply wrote the area once.
    ASSERT_TRUE(LineGoesIdle());
    EXPECT_EQ(RequestsSent(), (std::vector<std::string>{Hex(first), Hex(WriteFrame(64, area))}));
}
} // namespace
