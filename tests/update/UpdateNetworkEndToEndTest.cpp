// The firmware upload to a controller behind a network serial server: the simulator serving its
// controller and boot loader on a loopback TCP port, raw or as an RFC 2217 device server, its
// serial side paced at 9600 baud; the program connected to it by address. The boot loader's
// bytes pass the server unchanged, and a connection cut in the middle ends with the failure box.
#include "tests/update/UpdateEndToEndFixture.h"

using namespace UpdateE2E;

namespace {

struct NetForm {
    const char* name;
    const wchar_t* scheme;
    SimNetMode mode;
};

class UpdateOverTheNetwork : public UpdateEndToEnd, public ::testing::WithParamInterface<NetForm> {
protected:
    void SetUp() override
    {
        UpdateEndToEnd::SetUp();
        if (HasFatalFailure()) return;
        // The same simulated controller, now behind the server; the COM pair stays, unused.
        m_sim.Stop();
        ASSERT_EQ(m_sim.StartTcp(0, GetParam().mode, true), 1);
        m_name = std::wstring(GetParam().scheme) + L"127.0.0.1:" + std::to_wstring(m_sim.TcpPort());
        m_target = m_name;
    }
    std::wstring m_name; // the target as the program names it
};

TEST_P(UpdateOverTheNetwork, EveryBlockArrivesUnchangedAndTheControllerIsFoundAgainAtItsAddress)
{
    std::vector<Bytes> blocks;
    m_sim.Model([](CControllerModel& m) { m.SetFirmwareAfterUpgrade(2, 5, 7, 0); });
    PrepareUpload({256, 256, 77}, {}, &blocks);
    // The blocks hold bytes that telnet escapes (0xFF) and that a line out of binary mode would
    // change (CR).
    size_t escaped = 0, carriageReturns = 0;
    for (const Bytes& b : blocks) {
        escaped += size_t(std::count(b.begin(), b.end(), uint8_t(0xFF)));
        carriageReturns += size_t(std::count(b.begin(), b.end(), uint8_t('\r')));
    }
    ASSERT_GT(escaped, 0u);
    ASSERT_GT(carriageReturns, 0u);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(m_sim.WaitForBootBlocks(blocks.size(), 20000));
    HWND box = MessageBox(kReconnectMs);
    ASSERT_NE(box, nullptr) << "the completion box";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
    EXPECT_EQ(m_sim.BootBlocks().size(), blocks.size());
    ExpectOnlyBootLoaderBytesAfterTheEntry();
    // Found again on the same server, with both versions named.
    EXPECT_EQ(m_app.Text(IDC_STATIC_STATUS),
              LangFormatted(L"IDS_MSG_UPGRADE_VERIFIED", {ModelName(), m_name, L"2.5.6.1", L"2.5.7.0"}));
    // The records were cleared on the first connection, before the upload: one connection since,
    // the reconnect's.
    EXPECT_EQ(m_sim.NetConnections(), 1u) << "the controller was found again over a new connection";
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
}

TEST_P(UpdateOverTheNetwork, AConnectionCutMidUploadEndsItWithTheFailureBox)
{
    PrepareUpload({256, 256, 256, 256, 256, 256, 256, 256}, {});
    m_sim.DropConnectionAfterBootBlocks(2);
    ASSERT_TRUE(PressUpgrade());
    HWND box = MessageBox(15000);
    ExpectFailedBox(box);
    ExpectDisconnected();
    EXPECT_LT(m_sim.BootBlocks().size(), 8u);
    CAppUnderTest::AnswerMessageBox(box, IDOK);
}

INSTANTIATE_TEST_SUITE_P(Forms, UpdateOverTheNetwork,
                         ::testing::Values(NetForm{"Raw", L"", SimNetMode::Raw},
                                           NetForm{"Rfc2217", L"rfc2217://", SimNetMode::Rfc2217}),
                         [](const ::testing::TestParamInfo<NetForm>& info) { return std::string(info.param.name); });

} // namespace
