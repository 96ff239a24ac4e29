// The real program's line to a controller behind a network serial server (the simulator on a
// loopback TCP port, raw or RFC 2217, its serial side paced at 9600 baud): a factory reset, a
// controller that is silent behind a working server, a connection that drops. A device on the
// program's COM port (COM72, far end COM73) listens throughout: nothing the program does for a
// network target may reach it.
#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppEndToEndFixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {

struct NetForm {
    const char* name;
    const wchar_t* scheme; // put before "127.0.0.1:<port>"
    SimNetMode mode;
};

const std::vector<uint8_t> kFactoryResetFrame = {0xF1, 0x41, 0x00, 0x2A, 0x02, 0x6D, 0xF2};

class NetworkLineEndToEnd : public AppEndToEndFixture {
protected:
    NetworkLineEndToEnd() : AppEndToEndFixture(72, 73, L"failed-network-line-") {}

    // The COM port's far end only listens: it stands for another device on the PC.
    void SetUp() override { ASSERT_TRUE(Open(true, true)) << Error(); }
    void TearDown() override
    {
        AppEndToEndFixture::TearDown();
        m_net.Stop();
    }

    void StartServer(SimNetMode mode)
    {
        ASSERT_EQ(m_net.StartTcp(0, mode, true), 1);
        ASSERT_NE(m_net.TcpPort(), 0);
    }
    std::wstring Address(const wchar_t* scheme, uint16_t port) const
    {
        return std::wstring(scheme) + L"127.0.0.1:" + std::to_wstring(port);
    }

    std::wstring Status() { return m_app.Text(IDC_STATIC_STATUS); }
    bool PagesEnabled() { return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID); }

    // Types the target into the list's edit field and presses Connect.
    void ConnectTo(const std::wstring& target)
    {
        ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, target));
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    }
    void ExpectConnected(DWORD timeoutMs = 15000)
    {
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled(); }, timeoutMs))
            << "not connected; status: " << ::testing::PrintToString(Status());
        ASSERT_TRUE(m_net.WaitForFrame(0x21, 3000)); // the status request after the settings
    }
    // Waits for a status text that names the target, pinging the window all the while: the
    // slowest answer of the window meanwhile, in ms.
    DWORD WaitForStatusNaming(const std::wstring& name, DWORD timeoutMs, bool& named)
    {
        DWORD slowest = 0;
        const DWORD start = GetTickCount();
        named = false;
        while (GetTickCount() - start < timeoutMs) {
            const DWORD ping = GetTickCount();
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(m_app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer) == 0) return 2000;
            slowest = std::max(slowest, GetTickCount() - ping);
            if (Status().find(name) != std::wstring::npos && !PagesEnabled() &&
                m_app.IsEnabled(IDC_COMBO_TARGET)) {
                named = true;
                break;
            }
            Sleep(20);
        }
        return slowest;
    }
    void ExpectNothingOnTheComPort()
    {
        EXPECT_TRUE(m_sim.RawBytes().empty()) << "bytes reached the other device on " << AppPortName().c_str();
    }

    CSimulatorPort m_net;
};

class NetworkReset : public NetworkLineEndToEnd, public ::testing::WithParamInterface<NetForm> {};

TEST_P(NetworkReset, TheFactoryResetGoesToTheControllerAndTheLinkEndsIdle)
{
    const NetForm& form = GetParam();
    StartServer(form.mode);
    StartApp();
    ConnectTo(Address(form.scheme, m_net.TcpPort()));
    ExpectConnected();
    ASSERT_EQ(m_net.FramesWithCode(0x26).size(), 1u) << "one identity request";

    // The factory reset, confirmed.
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_FACTORYRESET));
    HWND box = m_app.FindMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] {
            const auto frames = m_net.Frames();
            return std::any_of(frames.begin(), frames.end(), [](const SimFrame& f) { return f.bytes == kFactoryResetFrame; });
        },
        5000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !PagesEnabled() && m_app.IsEnabled(IDC_COMBO_TARGET); }, 6000));
    ExpectNothingOnTheComPort();
}

INSTANTIATE_TEST_SUITE_P(Forms, NetworkReset,
                         ::testing::Values(NetForm{"Raw", L"", SimNetMode::Raw},
                                           NetForm{"Rfc2217", L"rfc2217://", SimNetMode::Rfc2217}),
                         [](const ::testing::TestParamInfo<NetForm>& info) { return std::string(info.param.name); });

TEST_F(NetworkLineEndToEnd, ADeviceServerWhoseControllerIsSilentIsToldAsNoAnswer)
{
    StartServer(SimNetMode::Rfc2217);
    SimFaultOptions faults;
    faults.silent = true;
    m_net.SetFaults(faults);
    StartApp();
    const std::wstring target = Address(L"rfc2217://", m_net.TcpPort());
    ConnectTo(target);
    bool named = false;
    WaitForStatusNaming(target, 8000, named);
    EXPECT_TRUE(named) << "status: " << ::testing::PrintToString(Status());
    std::wstring silent = Lang(L"IDS_MSG_TARGET_SILENT");
    silent.replace(silent.find(L"%s"), 2, target);
    EXPECT_EQ(Status(), silent);
    EXPECT_EQ(m_net.FramesWithCode(0x26).size(), 1u) << "one identity request, no retries";
    ExpectNothingOnTheComPort();
}

TEST_F(NetworkLineEndToEnd, AConnectionThatDropsIsALostLink)
{
    StartServer(SimNetMode::Raw);
    StartApp();
    ConnectTo(Address(L"", m_net.TcpPort()));
    ExpectConnected();
    ASSERT_TRUE(m_net.DropConnection());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !PagesEnabled() && m_app.IsEnabled(IDC_COMBO_TARGET); }, 8000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_EQ(Status(), Lang(L"IDS_MSG_DISCONNECT"));
}

} // namespace
