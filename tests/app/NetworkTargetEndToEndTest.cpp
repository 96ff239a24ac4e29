// The real program connecting to a controller behind a network serial server: the simulated
// controller served on a loopback TCP port, raw or as an RFC 2217 device server, its serial
// side paced at 9600 baud. A connect and a settings edit over each form; a refused and an
// unanswered address told within the attempt's time while the window goes on answering.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/RefusedTcpPort.h"
#include "tests/support/UnansweredListener.h"

namespace {

constexpr uint8_t kWriteBlock = 0x28;
constexpr size_t kOptionFlags = 112; // the settings byte of the channel switch lock (bit 0)
// The network device's time for a connection attempt, and a margin for a loaded machine.
constexpr double kAttemptMs = 5000;
constexpr double kAttemptMarginMs = 3000;
// How long the window may take to answer while an attempt runs (the aim is 100 ms).
constexpr double kAnswerMs = 400;

class NetworkTargetEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        CEndToEndRig::CloseProgram(m_app, L"failed-network-");
        m_sim.Stop();
    }

    std::wstring Status() { return m_app.Text(IDC_STATIC_STATUS); }
    bool WaitStatus(const std::wstring& text, DWORD timeoutMs)
    {
        return CAppUnderTest::WaitFor([&] { return Status() == text; }, timeoutMs);
    }
    bool PagesEnabled() { return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID); }
    std::wstring Filled(const wchar_t* key, const std::wstring& name)
    {
        std::wstring text = m_app.LangText(key);
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, name);
        return text;
    }

    // The longest the window took to answer while it was asked again and again (a message of
    // no meaning, and done(), which asks the window too) until done() held or timeoutMs passed;
    // -1 when it did not answer within a second at all.
    double LongestAnswerUntil(const std::function<bool()>& done, DWORD timeoutMs)
    {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        auto now = [&] {
            LARGE_INTEGER t;
            QueryPerformanceCounter(&t);
            return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
        };
        double longest = 0;
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        for (;;) {
            const double asked = now();
            const bool over = done();
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(m_app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) return -1;
            longest = std::max(longest, now() - asked);
            if (over || GetTickCount64() >= end) return longest;
            Sleep(20);
        }
    }

    CSimulatorPort m_sim;
    CAppUnderTest m_app;
};

struct FormCase {
    const char* name;
    SimNetMode mode;
    const wchar_t* scheme; // before "127.0.0.1:port"
};

class NetworkForm : public NetworkTargetEndToEnd, public ::testing::WithParamInterface<FormCase> {};

} // namespace

TEST_P(NetworkForm, ConnectsNamesTheTargetAndWritesASettingsEdit)
{
    const FormCase& c = GetParam();
    // Each reply comes 700 ms late (within the reply time): the connect message shows a while.
    SimFaultOptions faults;
    faults.replyDelayMs = 700;
    m_sim.SetFaults(faults);
    ASSERT_EQ(m_sim.StartTcp(0, c.mode), 1);
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    const std::wstring typed = std::wstring(c.scheme) + L"127.0.0.1:" + std::to_wstring(m_sim.TcpPort());
    // The name the status line gives: raw TCP without its scheme.
    const std::wstring name = c.mode == SimNetMode::Rfc2217 ? typed : L"127.0.0.1:" + std::to_wstring(m_sim.TcpPort());

    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, typed));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Filled(L"IDS_MSG_CONNECT_TARGET", name), 8000))
        << "status: " << ::testing::PrintToString(Status());
    m_sim.SetFaults(SimFaultOptions());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 8000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
    const std::vector<SimFrame> frames = m_sim.Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    EXPECT_EQ(frames[1].code, 0x27);
    EXPECT_EQ(m_app.ComboItem(IDC_COMBO_TARGET, 1), typed) << "the address is listed as typed";
    if (c.mode == SimNetMode::Rfc2217) {
        const SimNetLineSettings line = m_sim.NetLineSettings();
        EXPECT_TRUE(line.baudSet && line.dataSizeSet && line.paritySet && line.stopSizeSet);
        EXPECT_EQ(line.baud, 9600u);
        EXPECT_EQ(line.dataSize, 8);
        EXPECT_EQ(line.parity, 1) << "none";
        EXPECT_EQ(line.stopSize, 1) << "one";
    }

    // A settings edit goes over the connection and reaches the controller.
    const uint8_t before = m_sim.Settings()[kOptionFlags];
    ASSERT_TRUE(m_app.PressButton(IDC_CHECK_CHSW_LOCK));
    ASSERT_TRUE(m_sim.WaitForFrame(kWriteBlock, 5000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_sim.Settings()[kOptionFlags] == (before ^ 1); }, 3000))
        << "option flags " << int(m_sim.Settings()[kOptionFlags]) << ", before " << int(before);
    EXPECT_TRUE(PagesEnabled());
}

INSTANTIATE_TEST_SUITE_P(Forms, NetworkForm,
                         ::testing::Values(FormCase{"RawTcp", SimNetMode::Raw, L""},
                                           FormCase{"RawTcpWithScheme", SimNetMode::Raw, L"socket://"},
                                           FormCase{"Rfc2217", SimNetMode::Rfc2217, L"rfc2217://"}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkTargetEndToEnd, RefusedAddressIsToldAtOnceWithTheWindowAnswering)
{
    CRefusedTcpPort refused;
    ASSERT_TRUE(refused.IsReady());
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    const std::wstring name = L"127.0.0.1:" + std::to_wstring(refused.Port());
    const std::wstring told = Filled(L"IDS_MSG_TARGET_CONNECT_REFUSED", name);
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, name));
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    const double longest = LongestAnswerUntil([&] { return Status() == told; }, DWORD(kAttemptMs + kAttemptMarginMs));
    ASSERT_EQ(Status(), told);
    EXPECT_LT(double(GetTickCount64() - start), kAttemptMs) << "a refusal is told at once";
    EXPECT_GE(longest, 0) << "the window did not answer within a second";
    EXPECT_LT(longest, kAnswerMs) << "the window took " << longest << " ms to answer";
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
}

TEST_F(NetworkTargetEndToEnd, UnansweredAddressIsToldWithinTheAttemptsTimeWithTheWindowAnswering)
{
    CUnansweredListener silent;
    ASSERT_TRUE(silent.IsReady()) << silent.Error();
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    const std::wstring name = L"127.0.0.1:" + std::to_wstring(silent.Port());
    const std::wstring told = Filled(L"IDS_MSG_TARGET_NO_ANSWER", name);
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, name));
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    const double longest = LongestAnswerUntil([&] { return Status() == told; }, DWORD(kAttemptMs + kAttemptMarginMs));
    ASSERT_EQ(Status(), told) << "after " << int(double(GetTickCount64() - start)) << " ms";
    EXPECT_LT(double(GetTickCount64() - start), kAttemptMs + kAttemptMarginMs);
    EXPECT_GE(longest, 0) << "the window did not answer within a second";
    EXPECT_LT(longest, kAnswerMs) << "the window took " << longest << " ms to answer";
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
}
