// The support log and the crash report of the real program, driven from outside against the
// simulated controller (COM150 the program's end, COM151 the controller's). Each test gives
// the program a local application data folder of its own (LOCALAPPDATA, inherited), so the
// support folder is known and empty at the start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "resources/Resource.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/CrashReportCheck.h"
#include "tests/support/TestText.h"

namespace {

constexpr int kAppPort = 150;
constexpr int kSimPort = 151;
const char kIdentityRequestLine[] = "CZEFOComm::TxD [0x26][006] >> F1 41 00 26 67 F2";
const char kIdentityReplyStart[] = "CZEFOFunc::RxD [0x06][030] >> F1 41 ";

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class SupportLogEndToEnd : public AppEndToEndFixture {
protected:
    SupportLogEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-support-") {}

    void SetUp() override
    {
        m_folder = UseFreshLocalAppData(TestName());
        m_log = m_folder + L"\\TavroUtility.log";
        AppEndToEndFixture::SetUp();
        // A model with neither DC output nor network port: "/debug" shows both sections anyway.
        m_sim.SetModelName("ZE-FO8");
    }

    bool PagesEnabled() { return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID); }

    void ConnectFully()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(
            CAppUnderTest::WaitFor([&] { return PagesEnabled() && m_app.Text(IDC_STATIC_STATUS).empty(); }, 15000))
            << "not connected; status " << Narrow(m_app.Text(IDC_STATIC_STATUS));
        ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000)); // the status request after the settings
    }

    // The log's lines, each checked for its time stamp, which is taken off.
    std::vector<std::string> LogTexts() const { return StampedLogTexts(m_log); }

    bool LogHas(const std::string& start) const
    {
        for (const std::string& text : LogTexts())
            if (text.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    std::wstring m_folder;
    std::wstring m_log;
};

} // namespace

// The options the program is started with, what the settings page shows and whether a log
// is written.
struct OptionCase {
    const char* name;
    std::vector<std::wstring> args;
    bool sectionsShown; // the DC output and network sections of a model that has neither
    bool logged;
};

class SupportLogOptions : public SupportLogEndToEnd, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SupportLogOptions, LogTakesTheTraceLinesAndTheSectionsShowByModelAsWithoutIt)
{
    const OptionCase& c = GetParam();
    StartApp(c.args);
    ConnectFully();
    EXPECT_EQ(m_app.IsVisible(IDC_FRAME_DC), c.sectionsShown);
    EXPECT_EQ(m_app.IsVisible(IDC_RADIO_DC0), c.sectionsShown);
    EXPECT_EQ(m_app.IsVisible(IDC_FRAME_NETWORK), c.sectionsShown);
    EXPECT_EQ(m_app.IsVisible(IDC_IPADDR_IP), c.sectionsShown);
    if (c.logged) {
        EXPECT_TRUE(LogHas(kIdentityRequestLine));
        EXPECT_TRUE(LogHas(kIdentityReplyStart));
        EXPECT_TRUE(LogHas("CMainApp::InitInstance begins at ")) << "the start-up is in the log";
        for (const std::string& text : LogTexts()) EXPECT_EQ(text.find("<no time stamp>"), std::string::npos) << text;
    } else {
        EXPECT_FALSE(Exists(m_log));
    }
    EXPECT_TRUE(m_app.Close());
    // The log is never written into the program folder.
    EXPECT_TRUE(FilesIn(CAppUnderTest::ProgramFolder(), L"", L".log").empty());
}

INSTANTIATE_TEST_SUITE_P(, SupportLogOptions,
                         ::testing::Values(OptionCase{"NoOption", {}, false, false},
                                           OptionCase{"Log", {L"/log"}, false, true},
                                           OptionCase{"Debug", {L"/debug"}, true, false},
                                           OptionCase{"DebugAndLog", {L"/debug", L"/LOG"}, true, true}),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST_F(SupportLogEndToEnd, MenuCommandStartsTheLogUntilTheProgramEnds)
{
    StartApp();
    ASSERT_TRUE(m_app.Post(WM_SYSCOMMAND, IDM_SUPPORT_LOG_START, 0));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Exists(m_log); }, 5000));
    ConnectFully();
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return LogHas(kIdentityReplyStart); }, 5000));
    EXPECT_TRUE(LogHas(kIdentityRequestLine));
    EXPECT_FALSE(m_app.IsVisible(IDC_FRAME_DC)) << "the log is not the /debug mode";
    // Chosen again, it goes on with the same file.
    const size_t lines = LogTexts().size();
    ASSERT_TRUE(m_app.Post(WM_SYSCOMMAND, IDM_SUPPORT_LOG_START, 0));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT)); // disconnects
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_EDIT_SYSTEMID); }, 5000));
    EXPECT_GE(LogTexts().size(), lines);
    EXPECT_FALSE(Exists(m_log + L".1"));
    EXPECT_TRUE(m_app.Close());
    EXPECT_TRUE(LogHas(kIdentityRequestLine)) << "the log stays after the program ends";
}

TEST_F(SupportLogEndToEnd, OpenFolderCommandMakesTheFolderAndShowsIt)
{
    StartApp();
    ASSERT_FALSE(Exists(m_folder));
    ASSERT_TRUE(m_app.Post(WM_SYSCOMMAND, IDM_SUPPORT_LOG_FOLDER, 0));
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return Exists(m_folder); }, 5000));
    // The shell shows the folder in a window of another process, titled by the folder's name.
    HWND shown = nullptr;
    CAppUnderTest::WaitFor(
        [&] {
            for (HWND w = GetTopWindow(nullptr); w && !shown; w = GetWindow(w, GW_HWNDNEXT)) {
                wchar_t title[512] = L"";
                GetWindowTextW(w, title, 512);
                if (IsWindowVisible(w) && std::wstring(title).find(L"Logs") != std::wstring::npos) shown = w;
            }
            return shown != nullptr;
        },
        15000);
    EXPECT_NE(shown, nullptr) << "no window shows the folder";
    if (shown) PostMessageW(shown, WM_CLOSE, 0, 0);
    EXPECT_FALSE(Exists(m_log)) << "opening the folder does not start the log";
}

TEST_F(SupportLogEndToEnd, LogThatCannotBeBegunIsToldAndTheProgramGoesOn)
{
    // A file where the company's folder would be: the support folder cannot be made.
    const std::wstring local = m_folder.substr(0, m_folder.find(L"\\Harlun Electronics"));
    HANDLE blocker = CreateFileW((local + L"\\Harlun Electronics").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
    CloseHandle(blocker);
    StartApp({L"/log"}); // silently without the log
    ASSERT_TRUE(m_app.Post(WM_SYSCOMMAND, IDM_SUPPORT_LOG_START, 0));
    HWND box = m_app.FindMessageBox(10000);
    ASSERT_NE(box, nullptr);
    const std::wstring text = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(text.find(m_folder), std::wstring::npos) << Narrow(text);
    EXPECT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    ConnectFully();
    EXPECT_TRUE(m_app.Close());
}

TEST_F(SupportLogEndToEnd, FaultInAThreadLeavesADumpAndATextAndSaysWhere)
{
    StartApp();
    DWORD thread = 0;
    ASSERT_TRUE(FaultThreadOf(m_app.Process(), thread)) << GetLastError();
    HWND box = m_app.FindMessageBox(30000);
    ASSERT_NE(box, nullptr) << "no message box";
    const std::wstring boxText = CAppUnderTest::MessageBoxText(box);
    const std::vector<std::wstring> dumps = FilesIn(m_folder, L"TavroUtility-", L".dmp");
    const std::vector<std::wstring> texts = FilesIn(m_folder, L"TavroUtility-", L".txt");
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(boxText.find(dumps[0]), std::wstring::npos) << Narrow(boxText);
    EXPECT_NE(boxText.find(texts[0]), std::wstring::npos) << Narrow(boxText);
    EXPECT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    ASSERT_EQ(WaitForSingleObject(m_app.Process(), 15000), WAIT_OBJECT_0) << "the program did not end";
    EXPECT_EQ(m_app.ExitCode(), DWORD(EXCEPTION_ACCESS_VIOLATION));

    EXPECT_TRUE(IsReadableDump(dumps[0], EXCEPTION_ACCESS_VIOLATION, thread));
    const std::string text = ReadWholeFile(texts[0]);
    EXPECT_NE(text.find("TavroUtility "), std::string::npos) << text;
    EXPECT_NE(text.find("stopped on an unhandled exception"), std::string::npos) << text;
    EXPECT_NE(text.find("Exception: 0xC0000005 at 0x0000000000000010 (no module)"), std::string::npos) << text;
    EXPECT_NE(text.find("Thread: " + std::to_string(thread) + ","), std::string::npos) << text;
    EXPECT_NE(text.find("Dump: " + Narrow(dumps[0])), std::string::npos) << text;
}
