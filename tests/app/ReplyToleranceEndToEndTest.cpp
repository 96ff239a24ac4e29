// The real program against a controller that puts another value than 0x00 in byte 2 of every
// reply (its bus address or system id, as some controllers do): it is found, its settings are
// shown, its lamps follow its status, and its acknowledges keep the link going, as with any
// other controller. COM64 is the program's end (with a Ports device node), COM65 the
// simulated controller's.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"

namespace {

constexpr int kAppPort = 64;
constexpr int kSimPort = 65;
constexpr uint8_t kByte2 = 0x07;
constexpr COLORREF kLampOn = RGB(52, 165, 53);

using Bytes = std::vector<uint8_t>;

// How many times the line from the controller carries a reply header F1 41 <byte2> <code>.
size_t RepliesSent(const Bytes& sent, uint8_t byte2, uint8_t code)
{
    size_t n = 0;
    for (size_t i = 0; i + 4 <= sent.size(); ++i)
        n += sent[i] == 0xF1 && sent[i + 1] == 0x41 && sent[i + 2] == byte2 && sent[i + 3] == code ? 1 : 0;
    return n;
}

class ReplyToleranceEndToEnd : public AppEndToEndFixture {
protected:
    ReplyToleranceEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-reply-") {}

    // A lamp is on when the middle of its 21 x 21 image shows the "on" colour on the screen.
    bool LampOn(int lampId)
    {
        const CAppUnderTest::Capture c = m_app.CaptureControl(lampId);
        return c.width > 0 && c.height > 0 && c.At(c.width / 2, c.height / 2) == kLampOn;
    }

    // Clicks a channel button and waits for its request at the controller: the request goes
    // out only once the reply to the one before it was taken, and the port is still open.
    ::testing::AssertionResult SwitchChannel(int index)
    {
        const size_t before = m_sim.FramesWithCode(0x23).size();
        if (!m_app.Click(IDC_BUTTON_CH1_ONOFF + index)) return ::testing::AssertionFailure() << "no channel button";
        if (!CAppUnderTest::WaitFor([&] { return m_sim.FramesWithCode(0x23).size() > before; }, 5000))
            return ::testing::AssertionFailure()
                   << "channel " << index + 1 << "'s request never reached the controller";
        if (!CAppUnderTest::WaitFor([&] { return LampOn(IDC_LAMP_CH1 + index); }, 5000))
            return ::testing::AssertionFailure() << "lamp " << index + 1 << " did not come on";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(ReplyToleranceEndToEnd, ControllerWithItsAddressInByte2IsConnectedShownAndWrittenTo)
{
    CControllerModel::Block settings = CControllerModel::DefaultSettings();
    settings[17] = 7;         // system id
    settings[18] = 4;         // push time
    settings[19] = 2;         // DC output linked to the power switch
    settings[33] = 21;        // channel 1 on delay
    settings[34 + 3 * 7] = 9; // channel 8 off delay
    settings[112] = 0x06;     // option flags: channel switch lock clear
    m_sim.Model([&](CControllerModel& m) {
        m.SetModelName("ZE-FODN8");
        m.SetModelCode(0x38);
        m.SetFirmwareVersion(2, 5, 6, 1);
        m.SetSettings(settings);
        m.SetStatus({0x00, 0, 0, 0x00, 0x08, 0x01}); // channels 1 and 8 on
    });
    SimFaultOptions faults;
    faults.replyByte2 = kByte2;
    m_sim.SetFaults(faults);
    StartApp();

    // Identity, settings, then the status request that the settings reply brings.
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x21, 15000)) << "the settings reply was not taken";
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] {
            return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID) &&
                   m_app.IsVisible(IDC_EDIT_SYSTEMID) && LampOn(IDC_LAMP_CH1) && LampOn(IDC_LAMP_CH8);
        },
        10000))
        << "the settings page did not show the controller with its status";
    EXPECT_FALSE(LampOn(IDC_LAMP_CH2));
    EXPECT_FALSE(LampOn(IDC_LAMP_CH3));

    EXPECT_EQ(m_app.Text(IDC_EDIT_SYSTEMID), L"7");
    EXPECT_EQ(m_app.Text(IDC_EDIT_RUNSW_PUSHTIME), L"4");
    EXPECT_EQ(m_app.Text(IDC_EDIT_CH1_ONDELAY), L"21");
    EXPECT_EQ(m_app.Text(IDC_EDIT_CH8_OFFDELAY), L"9");
    EXPECT_EQ(m_app.CheckState(IDC_RADIO_DC2), BST_CHECKED);
    EXPECT_EQ(m_app.CheckState(IDC_CHECK_CHSW_LOCK), BST_UNCHECKED);
    // The model's name from the identity: both optional sections, and the firmware page's line.
    EXPECT_TRUE(m_app.IsVisible(IDC_FRAME_DC));
    EXPECT_TRUE(m_app.IsVisible(IDC_FRAME_NETWORK));
    EXPECT_NE(m_app.Text(IDC_FIRMWARE_STATIC_INFO2).find(L"ZE-FODN8"), std::wstring::npos)
        << "firmware line: " << ::testing::PrintToString(m_app.Text(IDC_FIRMWARE_STATIC_INFO2));

    // A write: its acknowledge releases the line for the channel request behind it, and the
    // status that answers that request lights lamp 2.
    ASSERT_TRUE(m_app.PressButton(IDC_CHECK_CHSW_LOCK));
    ASSERT_TRUE(m_sim.WaitForFrame(0x28, 5000));
    EXPECT_EQ(m_sim.FramesWithCode(0x28).back().bytes, CControllerModel::MakeFrame(0x28, {112, 0, 0, 0, 1, 0, 0x07}));
    ASSERT_TRUE(SwitchChannel(1));

    // The keep-alive's acknowledge does the same for the next channel request.
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 8000, m_sim.FramesWithCode(0x2A).size() + 1)) << "no keep-alive";
    ASSERT_TRUE(m_sim.WaitUntilSent(2000));
    ASSERT_TRUE(SwitchChannel(2));

    // Still connected, and every kind of reply went out with byte 2 set.
    EXPECT_TRUE(m_app.IsEnabled(IDC_EDIT_SYSTEMID));
    EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
    const Bytes sent = m_sim.SentBytes();
    for (uint8_t code : {0x46, 0x47, 0x41, 0x48, 0x4A}) {
        EXPECT_GE(RepliesSent(sent, kByte2, code), 1u) << "reply code " << int(code);
        EXPECT_EQ(RepliesSent(sent, 0x00, code), 0u) << "reply code " << int(code);
    }
}
