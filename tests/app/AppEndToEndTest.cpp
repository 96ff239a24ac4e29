// The real program in a real window, driven from outside as a user would, against the
// simulated controller on a virtual COM pair. COM61 is the program's end (with a Ports device
// node so that the search lists it), COM62 the controller's; COM63 is a second, empty port.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "base/RunningProgramMark.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/HeldThread.h"
#include "tests/support/PortDeviceNode.h"

namespace {

constexpr int kAppPort = 61;
constexpr int kSimPort = 62;
constexpr COLORREF kConnectBlue = RGB(0, 49, 150);
const std::vector<uint8_t> kFactoryResetFrame = {0xF1, 0x41, 0x00, 0x2A, 0x02, 0x6D, 0xF2};
const std::vector<uint8_t> kKeepAliveFrame = {0xF1, 0x41, 0x00, 0x2A, 0x00, 0x6B, 0xF2};

// Text pixels drawn in a blue ink stand out from grey and black ones by their blue channel.
bool IsBluish(COLORREF c)
{
    return static_cast<int>(GetBValue(c)) - static_cast<int>(GetRValue(c)) > 40;
}

// Pixels of the selected tab's label colour, RGB(150, 49, 0), give or take anti-aliasing.
bool IsActiveTabInk(COLORREF c)
{
    return GetRValue(c) > 110 && GetRValue(c) < 190 && GetGValue(c) < 110 && GetBValue(c) < 90;
}

bool HasFrame(const std::vector<SimFrame>& frames, const std::vector<uint8_t>& bytes)
{
    for (const auto& f : frames)
        if (f.bytes == bytes) return true;
    return false;
}

class AppEndToEnd : public AppEndToEndFixture {
protected:
    AppEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-") {}

    void TearDown() override
    {
        AppEndToEndFixture::TearDown();
        m_other.reset();
    }

    std::wstring Status() { return m_app.Text(IDC_STATIC_STATUS); }

    bool WaitStatus(const std::wstring& text, DWORD timeoutMs)
    {
        return CAppUnderTest::WaitFor([&] { return Status() == text; }, timeoutMs);
    }

    // Connected with the settings in: the pages are enabled and the status line is empty.
    bool PagesEnabled() { return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID); }

    // What the simulator heard and wrote, with its times, for a failure message.
    std::string LineRecord()
    {
        std::string text = "frames received:";
        for (const auto& f : m_sim.Frames())
            text += "\n  " + std::to_string(int(f.timeMs)) + " ms: " + CSimulatorPort::Hex(f.bytes);
        text += "\nwrites (ms:bytes):";
        for (const SimWrite& w : m_sim.Writes())
            text += " " + std::to_string(int(w.timeMs)) + ":" + std::to_string(w.bytes);
        return text;
    }

    void ConnectFully()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        if (!CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 15000)) {
            const std::wstring status = Status();
            FAIL() << "not connected after 15 s (now " << int(m_sim.NowMs())
                   << " ms); status: " << ::testing::PrintToString(status)
                   << (PagesEnabled() ? ", pages enabled" : ", pages disabled") << "; " << LineRecord();
        }
        ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000)); // the status request after the settings
    }

    // Waits until the status line shows text in the expected ink: blue (RGB(0, 49, 150)) or
    // black. What the screen shows lags behind the program's drawing a little, so the line is
    // captured until it holds text (dark pixels) of that kind. The last capture that did not
    // match is kept as an artefact.
    bool StatusInkIs(bool blue, DWORD timeoutMs)
    {
        CAppUnderTest::Capture last;
        bool ok = CAppUnderTest::WaitFor(
            [&] {
                last = m_app.CaptureControl(IDC_STATIC_STATUS);
                size_t ink = last.Count([](COLORREF c) { return GetRValue(c) < 100 && GetGValue(c) < 120; });
                size_t bluish = last.Count(IsBluish);
                size_t exact = last.Count([](COLORREF c) { return c == kConnectBlue; });
                return ink > 20 && (blue ? bluish > 10 && exact > 0 : bluish == 0);
            },
            timeoutMs);
        if (!ok) CAppUnderTest::SaveBmp(last, CAppUnderTest::ArtifactsFolder() + L"\\status-" + TestName() + L".bmp");
        return ok;
    }

    void ExpectIdleLook()
    {
        EXPECT_TRUE(m_app.IsEnabled(IDC_TAB_MAIN)) << "the pages can be chosen without a connection";
        EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
        EXPECT_FALSE(m_app.IsEnabled(IDC_EDIT_SYSTEMID));
        EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
        EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_CONNECT));
    }

    // Presses the factory-reset button and answers Yes. Returns the time the simulator received
    // the reset request (-1 when none came).
    double ConfirmFactoryReset()
    {
        if (!m_app.Click(IDC_BUTTON_FACTORYRESET)) return -1;
        HWND box = m_app.FindMessageBox();
        if (box == nullptr || !CAppUnderTest::AnswerMessageBox(box, IDYES)) return -1;
        double sent = -1;
        CAppUnderTest::WaitFor(
            [&] {
                for (const SimFrame& f : m_sim.Frames())
                    if (f.bytes == kFactoryResetFrame) sent = f.timeMs;
                return sent >= 0;
            },
            5000);
        return sent;
    }

    // Once the disconnect message after a factory reset is shown: it goes 2 s later, well after
    // the form's reset timer was due, and by then a search that anything started would have
    // asked for the identity. Nothing at all follows the reset on the line.
    void ExpectIdleAfterReset()
    {
        ASSERT_TRUE(WaitStatus(L"", 6000)) << "status: " << ::testing::PrintToString(Status());
        ExpectIdleLook();
        const std::vector<SimFrame> frames = m_sim.Frames();
        auto reset =
            std::find_if(frames.begin(), frames.end(), [](const SimFrame& f) { return f.bytes == kFactoryResetFrame; });
        ASSERT_NE(reset, frames.end());
        EXPECT_EQ(frames.end() - reset, 1) << "sent after the reset: " << LineRecord();
        EXPECT_TRUE(m_sim.FramesWithCode(0x26).empty()) << "a search started after the reset";
    }

    std::unique_ptr<CPortDeviceNode> m_other;
};

} // namespace

TEST_F(AppEndToEnd, StartsWithPagesAndFactoryResetDisabledOnTabZeroTargetingSerial)
{
    StartApp();
    HWND main = m_app.MainWindow();
    EXPECT_EQ(CAppUnderTest::TextOf(main), L"ZARVIK ZE-FO.R3 Utility");
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(GetMenu(main), nullptr);
    EXPECT_EQ(CAppUnderTest::TextOf(m_app.Form()), L"ZEFO+FORM");

    // The client area fits the form exactly.
    RECT client{}, form{};
    GetClientRect(main, &client);
    GetWindowRect(m_app.Form(), &form);
    EXPECT_EQ(client.right, form.right - form.left);
    EXPECT_EQ(client.bottom, form.bottom - form.top);

    ExpectIdleLook();
    EXPECT_EQ(m_app.TabCount(IDC_TAB_MAIN), 2);
    EXPECT_EQ(m_app.TabSelection(IDC_TAB_MAIN), 0);
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), L"SERIAL");
    EXPECT_EQ(m_app.ComboCount(IDC_COMBO_TARGET), 1);
    EXPECT_EQ(m_app.Text(IDC_STATIC_VERSION), L"V2.5.6.1");
    EXPECT_EQ(Status(), L"");
    EXPECT_FALSE(m_app.IsVisible(IDC_STATIC_TABPOS));

    // The stored language (none: Korean) is selected and its texts are applied.
    ASSERT_GE(m_app.ComboSelection(IDC_COMBO_LANGUAGE), 0);
    EXPECT_EQ(m_app.ComboItem(IDC_COMBO_LANGUAGE, m_app.ComboSelection(IDC_COMBO_LANGUAGE)), L"Korean");
    EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 0), Lang(L"IDD_PAGEDEF"));
    EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 1), Lang(L"IDD_PAGEUPDATE"));
    EXPECT_EQ(m_app.Text(IDC_BUTTON_CONNECT), Lang(L"IDC_BUTTON_CONNECT"));
    EXPECT_EQ(m_app.Text(IDC_BUTTON_FACTORYRESET), Lang(L"IDC_BUTTON_FACTORYRESET"));

    // The tabs can be chosen without a connection (the firmware page offers the recovery of a
    // controller that answers no search): the selected tab's label is drawn in its own colour.
    CAppUnderTest::Capture tabs;
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] {
            tabs = m_app.CaptureControl(IDC_TAB_MAIN);
            return tabs.Count(IsActiveTabInk) > 10;
        },
        5000))
        << "the tab labels were not drawn";
    m_app.SaveScreenshot(L"app-start");

    // Nothing went out before Connect: the first frame the controller hears is the identity
    // request of the search that Connect starts.
    const double clicked = m_sim.NowMs();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 5000));
    const std::vector<SimFrame> frames = m_sim.Frames();
    EXPECT_EQ(frames.front().bytes, (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2})) << LineRecord();
    EXPECT_GE(frames.front().timeMs, clicked);
}

TEST_F(AppEndToEnd, ConnectSearchesThenShowsBlueConnectMessageThenEnablesPagesAndClearsStatus)
{
    // Each reply comes 700 ms late (within the 1000 ms reply time): long enough to see the
    // search and the connect message on the way.
    SimFaultOptions faults;
    faults.replyDelayMs = 700;
    m_sim.SetFaults(faults);
    StartApp();
    const std::wstring search = Lang(L"IDS_MSG_SEARCH");
    // The connect message names the port the controller was found on.
    std::wstring connect = Lang(L"IDS_MSG_CONNECT_PORT");
    const size_t at = connect.find(L"%s");
    ASSERT_NE(at, std::wstring::npos);
    connect.replace(at, 2, AppPortName());
    ASSERT_FALSE(search.empty());
    ASSERT_FALSE(connect.empty());

    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(search, 3000));
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
    EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
    EXPECT_TRUE(StatusInkIs(false, 2000)) << "the search message is black";

    ASSERT_TRUE(WaitStatus(connect, 5000));
    EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET)) << "the pages wait for the settings";
    // The page's controls may be enabled already, out of sight behind its suspended drawing.
    const HWND systemId = m_app.Control(IDC_EDIT_SYSTEMID);
    EXPECT_FALSE(IsWindowVisible(systemId) && IsWindowEnabled(systemId)) << "the page can be used before its settings";
    EXPECT_TRUE(StatusInkIs(true, 600)) << "the connect message is drawn in RGB(0, 49, 150)";

    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled(); }, 5000));
    EXPECT_EQ(Status(), L"");
    EXPECT_EQ(m_app.TabSelection(IDC_TAB_MAIN), 0);
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));

    // What went over the line: identity, then the settings read, then the status request.
    ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000));
    auto frames = m_sim.Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    EXPECT_EQ(frames[1].code, 0x27);
    EXPECT_EQ(frames[2].code, 0x21);

    // Connected, the selected tab's label keeps its colour.
    EXPECT_TRUE(
        CAppUnderTest::WaitFor([&] { return m_app.CaptureControl(IDC_TAB_MAIN).Count(IsActiveTabInk) > 10; }, 2000));

    m_sim.SetFaults(SimFaultOptions{});
    Sleep(300);
    std::wstring shot = m_app.SaveScreenshot(L"app-connected");
    EXPECT_FALSE(shot.empty());
    std::printf("screenshot of the connected window: %ls\n", shot.c_str());
}

TEST_F(AppEndToEnd, ConnectWhileSearchingCancelsTheSearch)
{
    SimFaultOptions faults;
    faults.silent = true; // no controller answers
    m_sim.SetFaults(faults);
    StartApp();
    // The target typed in small letters is the serial target as well.
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"serial"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_SEARCH"), 3000));
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 3000)) << "the identity request went out";

    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 5000));
    EXPECT_EQ(Status(), L"");
    ExpectIdleLook();

    // Nothing more is tried once cancelled (a running search retries every second).
    Sleep(300);
    m_sim.ClearRecords();
    Sleep(2500);
    EXPECT_TRUE(m_sim.Frames().empty());
    EXPECT_EQ(Status(), L"");
}

TEST_F(AppEndToEnd, MovedWindowSnapsOntoTheWorkAreaEdgesWithinFifteenPixels)
{
    StartApp();
    HWND main = m_app.MainWindow();
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT r{};
    GetWindowRect(main, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto moveTo = [&](int x, int y) {
        SetWindowPos(main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT now{};
        GetWindowRect(main, &now);
        EXPECT_EQ(now.right - now.left, w) << "the size never changes";
        return now;
    };
    const int midY = work.top + 100;
    EXPECT_EQ(moveTo(work.left + 10, midY).left, work.left);
    EXPECT_EQ(moveTo(work.left + 15, midY).left, work.left + 15);
    EXPECT_EQ(moveTo(work.left + 100, work.top + 14).top, work.top);
    EXPECT_EQ(moveTo(work.right - w - 5, midY).right, work.right);
    EXPECT_EQ(moveTo(work.right - w - 15, midY).right, work.right - 15);
    if (work.bottom - work.top > h + 40) {
        EXPECT_EQ(moveTo(work.left + 100, work.bottom - h - 5).bottom, work.bottom);
    }
    // A move with a size given snaps the same way.
    SetWindowPos(main, nullptr, work.right - w - 7, midY, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right, work.right);
}

TEST_F(AppEndToEnd, SearchWithoutAnyPortRetriesAndFindsAPortAddedLater)
{
    m_node->Remove(); // no serial port is present
    StartApp();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_SEARCH"), 3000));
    Sleep(2000);
    EXPECT_EQ(Status(), Lang(L"IDS_MSG_SEARCH")) << "the search goes on";
    EXPECT_TRUE(m_sim.Frames().empty());
    // The adapter is plugged in: the search, retrying every 500 ms, finds it.
    m_node = std::make_unique<CPortDeviceNode>(L"COM61");
    ASSERT_TRUE(m_node->IsRegistered());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 10000));
}

// A search without any port retries on timer 1042. Cancelling it closes its object and waits a
// second; a Connect clicked during that wait starts a fresh search once the wait is over, and
// no timer of the cancelled search cuts the fresh one's first try short: the port plugged in
// meanwhile is tried once and answers.
TEST_F(AppEndToEnd, ConnectClickedDuringTheCancelsWaitTriesTheFirstPortOnceAndConnects)
{
    m_node->Remove(); // no serial port is present: the search retries every 500 ms
    StartApp();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    // Shown once the first try found no port and armed the retry timer.
    const std::wstring search = Lang(L"IDS_MSG_SEARCH");
    ASSERT_FALSE(search.empty());
    ASSERT_TRUE(WaitStatus(search, 3000));

    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT)); // cancel: the form now waits for a second
    // The target list is enabled as the cancel begins; the search and its timer have ended
    // when the wait starts, so the port plugged in now is not found by the cancelled search.
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 5000));
    {
        // Held, the form stays in the wait: the cancel clears the search message only when its
        // wait is over, so the message shows that the click is posted during the wait.
        CHeldThread busy(m_app.MainWindow());
        ASSERT_TRUE(busy.IsHeld());
        m_node = std::make_unique<CPortDeviceNode>(L"COM61");
        ASSERT_TRUE(m_node->IsRegistered());
        m_sim.ClearRecords();
        ASSERT_EQ(m_app.StoredText(IDC_STATIC_STATUS), search) << "the cancel's wait was over";
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    }
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 10000));
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u) << "the first try was ended early and made again";
    // The search's timer is gone with it: the link stays up over the next keep-alive.
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000));
    EXPECT_TRUE(PagesEnabled());
}

// The same from a connection: Disconnect waits a second after closing the port, and a Connect
// clicked meanwhile searches afresh once the wait is over and connects at the first try.
TEST_F(AppEndToEnd, ConnectClickedDuringTheDisconnectsWaitConnectsAgainAtTheFirstTry)
{
    StartApp();
    ConnectFully();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT)); // disconnect: the form now waits for a second
    // The target list is enabled as the disconnect begins; the pages are disabled only when
    // its wait is over. Held, the form stays where it is while the click is posted.
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 5000));
    {
        CHeldThread busy(m_app.MainWindow());
        ASSERT_TRUE(busy.IsHeld());
        m_sim.ClearRecords();
        ASSERT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET)) << "the disconnect's wait was over";
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    }
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 10000));
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u);
}

// The installer waits while the program runs, in any session: the program holds the mark it
// looks for from start to end.
TEST_F(AppEndToEnd, RunningProgramHoldsTheMarkTheInstallerLooksFor)
{
    ASSERT_FALSE(CRunningProgramMark::IsAnyHeld());
    StartApp();
    EXPECT_TRUE(CRunningProgramMark::IsAnyHeld());
    ASSERT_TRUE(m_app.Close());
    EXPECT_FALSE(CRunningProgramMark::IsAnyHeld());
}

TEST_F(AppEndToEnd, SecondIdentityReplyWhileConnectedChangesNothing)
{
    StartApp();
    ConnectFully();
    m_sim.ClearRecords();
    CControllerModel model;
    const auto& id = model.GetIdentity();
    m_sim.SendRaw(CControllerModel::MakeFrame(0x46, std::vector<uint8_t>(id.begin(), id.end())));
    Sleep(1500);
    EXPECT_EQ(Status(), L"") << "no second connect message";
    EXPECT_TRUE(m_sim.FramesWithCode(0x27).empty()) << "the settings are not read again";
    EXPECT_TRUE(PagesEnabled());
}

TEST_F(AppEndToEnd, DisconnectShowsItsMessageForTwoSeconds)
{
    StartApp();
    ConnectFully();
    const std::wstring disconnect = Lang(L"IDS_MSG_DISCONNECT");
    ASSERT_FALSE(disconnect.empty());

    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(disconnect, 5000));
    // The line is read only once the disconnect has set its text and started the timer.
    const DWORD shown = GetTickCount();
    ExpectIdleLook();
    EXPECT_TRUE(StatusInkIs(false, 1200)) << "the disconnect message is black";

    // Watched until it changes: it stays as it is until then, and then the line is empty.
    std::wstring next;
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return (next = Status()) != disconnect; }, 5000));
    const DWORD lasted = GetTickCount() - shown;
    EXPECT_EQ(next, L"");
    EXPECT_GE(lasted, 1500u) << "gone too early";
    EXPECT_LE(lasted, 3500u);
}

TEST_F(AppEndToEnd, FactoryResetAnsweredNoSendsNothing)
{
    StartApp();
    ConnectFully();
    m_sim.ClearRecords();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_FACTORYRESET));
    HWND box = m_app.FindMessageBox();
    ASSERT_NE(box, nullptr);
    std::wstring question = Lang(L"IDS_MSG_FACTORYRESET");
    size_t lf = question.rfind(L'\n');
    ASSERT_NE(lf, std::wstring::npos);
    EXPECT_EQ(CAppUnderTest::TextOf(box), question.substr(lf + 1));
    EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(question.substr(0, lf)), std::wstring::npos);
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDNO));

    Sleep(2500);
    EXPECT_FALSE(HasFrame(m_sim.Frames(), kFactoryResetFrame));
    EXPECT_TRUE(PagesEnabled()) << "still connected";
    EXPECT_EQ(Status(), L"");
}

TEST_F(AppEndToEnd, FactoryResetAnsweredYesSendsTheResetAndDisconnectsOneSecondLater)
{
    StartApp();
    ConnectFully();
    m_sim.ClearRecords();
    // Without a window manager Wine waits for the hidden box's X window for a while before
    // the message box returns; the timing is therefore taken from the reset request itself.
    const double sent = ConfirmFactoryReset();
    ASSERT_GE(sent, 0.0) << LineRecord();

    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_DISCONNECT"), 6000));
    const double ended = m_sim.NowMs() - sent;
    // The timer's 1 s, then the disconnect's own 1 s wait for the port.
    EXPECT_GE(ended, 1500.0);
    EXPECT_LE(ended, 4500.0);
    std::printf("reset request to disconnect message: %.0f ms\n", ended);
    ExpectIdleAfterReset();
}

// A controller may reset itself without acknowledging it in time, and a busy window may find
// the reply time-out and the form's reset timer due together: the lost link is then handled
// first (the port's thread sends it). Either way the program ends disconnected and idle and
// searches no more.
class AppFactoryReset : public AppEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(AppFactoryReset, ReplyTimeOutFallingDueWithTheResetTimerEndsDisconnectedAndIdle)
{
    const bool acknowledged = GetParam();
    StartApp();
    ConnectFully();
    if (!acknowledged) {
        SimFaultOptions faults;
        faults.silentRequests.push_back(kFactoryResetFrame);
        m_sim.SetFaults(faults);
    }
    m_sim.ClearRecords();
    const double sent = ConfirmFactoryReset();
    ASSERT_GE(sent, 0.0) << LineRecord();
    {
        CHeldThread busy(m_app.MainWindow());
        ASSERT_TRUE(busy.IsHeld());
        const double heldAfter = m_sim.NowMs() - sent;
        // The reset timer was set before the request reached the line, so it is due at most
        // 1000 ms after the simulator saw it; held before that, both fall due while held.
        ASSERT_LT(heldAfter, 900.0) << "the window was held only after the reset timer was due";
        // The reset timer (1 s) and the reply time-out (1 s) both fall due meanwhile.
        Sleep(static_cast<DWORD>(2500.0 - heldAfter));
    }
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_DISCONNECT"), 6000))
        << "status: " << ::testing::PrintToString(Status()) << "; " << LineRecord();
    ExpectIdleAfterReset();
}

INSTANTIATE_TEST_SUITE_P(Reset, AppFactoryReset, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Acknowledged" : "NotAcknowledged";
});

TEST_F(AppEndToEnd, RemovingTheDeviceOfThePortInUseDisconnects)
{
    StartApp();
    ConnectFully();
    m_node->Remove();
    CPortDeviceNode::BroadcastDeviceChange();
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_DISCONNECT"), 6000));
    ExpectIdleLook();
}

TEST_F(AppEndToEnd, RemovingAnotherDeviceKeepsTheConnection)
{
    m_other = std::make_unique<CPortDeviceNode>(L"COM63");
    ASSERT_TRUE(m_other->IsRegistered());
    StartApp();
    ConnectFully();
    m_other->Remove();
    CPortDeviceNode::BroadcastDeviceChange();
    Sleep(2500);
    EXPECT_TRUE(PagesEnabled());
    EXPECT_EQ(Status(), L"");
    EXPECT_NE(Status(), Lang(L"IDS_MSG_DISCONNECT"));
}

TEST_F(AppEndToEnd, DeviceChangeWithoutAPortChangesNothing)
{
    StartApp();
    m_node->Remove();
    CPortDeviceNode::BroadcastDeviceChange();
    Sleep(1000);
    EXPECT_EQ(Status(), L"");
    ExpectIdleLook();
}

TEST_F(AppEndToEnd, RemovingTheDeviceOfThePortBeingTriedCancelsTheSearch)
{
    SimFaultOptions faults;
    faults.silent = true;
    m_sim.SetFaults(faults);
    StartApp();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_SEARCH"), 3000));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 3000));
    m_node->Remove();
    CPortDeviceNode::BroadcastDeviceChange();
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 6000));
    EXPECT_EQ(Status(), L"");
}

// The address in the target list's text, "%s" filled in.
std::wstring FilledText(std::wstring text, const std::wstring& name)
{
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos) text.replace(at, 2, name);
    return text;
}

// Without a port number the address is listed and selected, and Connect says what is missing.
TEST_F(AppEndToEnd, IpOptionWithoutAPortListsTheAddressAndSaysThePortNumberIsNeeded)
{
    StartApp({L"/ip=10.0.0.5"});
    ASSERT_TRUE(WaitStatus(FilledText(Lang(L"IDS_MSG_TARGET_NEEDS_PORT"), L"10.0.0.5"), 5000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_EQ(m_app.ComboItem(IDC_COMBO_TARGET, 0), L"SERIAL");
    EXPECT_EQ(m_app.ComboItem(IDC_COMBO_TARGET, 1), L"10.0.0.5");
    EXPECT_EQ(m_app.ComboSelection(IDC_COMBO_TARGET), 1);
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), L"10.0.0.5");
    EXPECT_EQ(m_app.ComboCount(IDC_COMBO_TARGET), 2);
    ExpectIdleLook();
    EXPECT_TRUE(m_sim.Frames().empty());
}

// With its port: a connection is made to the address once the window runs (nothing listens on
// the loopback's port 1, so it is refused and told).
TEST_F(AppEndToEnd, IpOptionWithAPortConnectsToItAndTypedAddressesAreListedOnce)
{
    StartApp({L"/ip=127.0.0.1:1"});
    ASSERT_TRUE(WaitStatus(FilledText(Lang(L"IDS_MSG_TARGET_CONNECT_REFUSED"), L"127.0.0.1:1"), 10000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_EQ(m_app.ComboSelection(IDC_COMBO_TARGET), 1);
    ExpectIdleLook();

    // A network target typed in is listed once, whatever its letter case or scheme the next time.
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"LocalHost:1"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.ComboCount(IDC_COMBO_TARGET) == 3; }, 3000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 10000));
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"socket://LOCALHOST:1"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    // Its refusal names it as typed; a Connect before the attempt has ended would cancel it instead.
    ASSERT_TRUE(WaitStatus(FilledText(Lang(L"IDS_MSG_TARGET_CONNECT_REFUSED"), L"LOCALHOST:1"), 10000))
        << "status: " << ::testing::PrintToString(Status());
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"SERIAL"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 15000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_EQ(m_app.ComboCount(IDC_COMBO_TARGET), 3);
    EXPECT_EQ(m_app.ComboItem(IDC_COMBO_TARGET, 2), L"LocalHost:1");
}

TEST_F(AppEndToEnd, KeepAliveGoesOutAfterAboutThreeSecondsIdle)
{
    StartApp();
    ConnectFully();
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 11000, 2)) << "two keep-alives";
    auto frames = m_sim.Frames();
    std::vector<double> keepAlive;
    double lastOther = 0;
    for (const auto& f : frames) {
        if (f.bytes == kKeepAliveFrame)
            keepAlive.push_back(f.timeMs);
        else if (keepAlive.empty())
            lastOther = f.timeMs;
    }
    ASSERT_GE(keepAlive.size(), 2u);
    std::string trace;
    for (const auto& f : frames)
        trace += std::to_string(static_cast<int>(f.timeMs)) + " " + CSimulatorPort::Hex(f.bytes) + "\n";
    // 3000 ms of idle periods as the transmit thread counts them; under Wine its 10 ms waits
    // last a little longer, so up to about 3.8 s pass in real time.
    EXPECT_GE(keepAlive[0] - lastOther, 2800.0) << trace;
    EXPECT_LE(keepAlive[0] - lastOther, 4800.0) << trace;
    EXPECT_GE(keepAlive[1] - keepAlive[0], 2800.0) << trace;
    EXPECT_LE(keepAlive[1] - keepAlive[0], 4800.0) << trace;
    std::printf("keep-alive after %.0f ms idle, then every %.0f ms\n", keepAlive[0] - lastOther,
                keepAlive[1] - keepAlive[0]);
    EXPECT_TRUE(PagesEnabled());
}

// A controller switched off or a cable pulled: the unanswered keep-alive ends the connection
// as Disconnect does, and the next Connect searches at once.
TEST_F(AppEndToEnd, ControllerThatStopsAnsweringEndsTheConnection)
{
    StartApp();
    ConnectFully();
    SimFaultOptions faults;
    faults.silent = true;
    m_sim.SetFaults(faults);
    m_sim.ClearRecords();
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000));
    EXPECT_EQ(m_sim.Frames()[0].bytes, kKeepAliveFrame);
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_DISCONNECT"), 5000));
    ExpectIdleLook();
    m_sim.ClearRecords();
    Sleep(4000);
    EXPECT_TRUE(m_sim.Frames().empty()) << "the port is closed: no keep-alive any more";

    // Idle again: the next Connect searches at once (no Disconnect first) and finds it.
    m_sim.SetFaults(SimFaultOptions());
    const double clicked = m_sim.NowMs();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 3000));
    EXPECT_LT(m_sim.FramesWithCode(0x26)[0].timeMs - clicked, 2000.0);
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 5000));
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u) << "found at the first try";
}

TEST_F(AppEndToEnd, ReplyHeldUpBehindABusyWindowKeepsTheLink)
{
    StartApp();
    ConnectFully();
    ASSERT_TRUE(m_sim.WaitUntilSent(3000));
    Sleep(300); // the status reply has been taken
    m_sim.ClearRecords();
    {
        // The window's thread is held, as a long refresh on a loaded machine holds it, while
        // the keep-alive goes out and is answered at once. The answer waits for the window
        // past the reply time-out (1 s), and so does the time-out's report.
        CHeldThread busy(m_app.MainWindow());
        ASSERT_TRUE(busy.IsHeld());
        ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000)) << "the keep-alive went out";
        Sleep(2500);
    }
    // The answer came in time: the link stays up and the next keep-alive goes out and is
    // answered (after a false time-out the port would be closed and nothing more be sent).
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000, 2)) << "a second keep-alive";
    auto frames = m_sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, kKeepAliveFrame);
    EXPECT_EQ(frames[1].bytes, kKeepAliveFrame);
    EXPECT_TRUE(PagesEnabled());
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
}

// The same right after Connect, where it first showed: the window is held from the moment
// the status request that the settings reply starts has reached the controller, so its reply
// arrives, byte by byte, while the window is still busy with the settings.
TEST_F(AppEndToEnd, StatusReplyArrivingWhileTheWindowAppliesTheSettingsKeepsTheLink)
{
    StartApp();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x21, 15000)) << "the status request after the settings";
    {
        CHeldThread busy(m_app.MainWindow());
        ASSERT_TRUE(busy.IsHeld());
        Sleep(1500);
    }
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 5000));
    m_sim.ClearRecords();
    // Still linked: the next keep-alive goes out and is answered.
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000));
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 6000, 2)) << "a second keep-alive";
    EXPECT_EQ(m_sim.FramesWithCode(0x21).size(), 0u) << "the status request was not sent again";
    EXPECT_TRUE(PagesEnabled());
}

TEST_F(AppEndToEnd, ThreadsOfAConnectionEndWithIt)
{
    StartApp();
    Sleep(500);
    unsigned idle = m_app.Counters().threads;
    ConnectFully();
    unsigned connected = m_app.Counters().threads;
    EXPECT_GE(connected, idle + 3) << "the port's three threads";
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Lang(L"IDS_MSG_DISCONNECT"), 5000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.Counters().threads <= idle; }, 5000))
        << "idle " << idle << ", connected " << connected << ", now " << m_app.Counters().threads;
    std::printf("threads: idle %u, connected %u; handles %u; private bytes %zu\n", idle, connected,
                m_app.Counters().handles, m_app.Counters().privateBytes);
}

// The program keeps nothing on disk while it runs: its font is registered from memory, so no
// folder is made or written in the common application data folder, which every user may
// write to (another user could put a different file or a link there).
TEST_F(AppEndToEnd, RunningAndExitingLeaveTheCommonDataFolderUntouched)
{
    const std::wstring folder = CAppUnderTest::DataFolder();
    RemoveDirectoryW((folder + L"temp").c_str()); // what an earlier version left, when empty
    RemoveDirectoryW(folder.c_str());
    ASSERT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder holds files";
    StartApp();
    ConnectFully();
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "made while running";
    ASSERT_TRUE(m_app.Close());
    EXPECT_EQ(m_app.ExitCode(), 0u);
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "made at exit";
}
