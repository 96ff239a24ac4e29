#pragma once
// The fixture of the firmware page's end-to-end suites: the real program in a real window,
// driven from outside as a user would, against the simulated controller and its boot loader
// on a virtual COM pair. COM80 is the program's end (with a Ports device node so that the
// search lists it), COM81 the controller's. The system's open-file dialog is driven from
// outside too: the test finds it, types the path into its file-name box and presses Open.
// With m_target set, Connect types that target into the target list first (a network serial
// server, say) instead of searching.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/update/FileDialogDriver.h"
#include "tests/update/UpgradeDriver.h"
#include "tests/support/TestText.h"
#include "text/SafeFormat.h"

namespace UpdateE2E {

constexpr int kAppPort = 80;
constexpr int kSimPort = 81;
constexpr uint8_t kSimModel = CControllerModel::kDefaultModelCode;
const std::vector<uint8_t> kEntryRequest = {0xFE, 0xC0, 0x40, 0xFD};
// After a completed upload: the disconnect, the quiet line while the controller restarts, the
// connection again with its settings, on a loaded machine.
constexpr DWORD kReconnectMs = 15000;

using Bytes = std::vector<uint8_t>;

// Blocks with these payload sizes (pseudo-random bytes), then the trailer.
inline Bytes MakeImage(const std::vector<size_t>& payloads, uint8_t trailer, std::vector<Bytes>* blocks = nullptr)
{
    return FirmwareImageBuilder::Make(payloads, trailer, 0x2545F491u + uint32_t(payloads.size()), blocks);
}

class UpdateEndToEnd : public AppEndToEndFixture {
protected:
    // The ports, the failed test's screenshot prefix and the temporary folder of the suite's files.
    explicit UpdateEndToEnd(int appPort = kAppPort, int simPort = kSimPort,
                            const wchar_t* screenshotPrefix = L"failed-update-",
                            const wchar_t* folder = L"tavro-update-e2e")
        : AppEndToEndFixture(appPort, simPort, screenshotPrefix), m_folderName(folder)
    {
    }

    void SetUp() override
    {
        AppEndToEndFixture::SetUp();
        if (HasFatalFailure()) return;
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + m_folderName;
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }

    void TearDown() override
    {
        AppEndToEndFixture::TearDown();
        for (const std::wstring& f : m_files) DeleteFileW(f.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    std::wstring WriteFile(const std::wstring& name, const Bytes& content)
    {
        std::wstring path = m_folder + L"\\" + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (!content.empty()) ::WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(h);
        m_files.push_back(path);
        return path;
    }

    static std::wstring BodyOf(const std::wstring& t)
    {
        size_t p = t.rfind(L'\n');
        return p == std::wstring::npos || p == 0 ? t : t.substr(0, p);
    }
    std::wstring LangBody(const wchar_t* key) { return BodyOf(Lang(key)); }
    std::wstring LangCaption(const wchar_t* key)
    {
        std::wstring t = Lang(key);
        size_t p = t.rfind(L'\n');
        return p == std::wstring::npos || p == 0 ? std::wstring() : t.substr(p + 1);
    }

    bool Connected()
    {
        return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.Text(IDC_STATIC_STATUS).empty() &&
               !m_app.Text(IDC_FIRMWARE_STATIC_INFO2).empty();
    }
    void Connect()
    {
        if (!m_target.empty()) {
            ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, m_target));
        }
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Connected(); }, 15000)) << "not connected";
        ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000));
    }
    void Disconnect()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_BUTTON_FACTORYRESET); }, 5000));
    }

    // The tab control moves its selection on an arrow key itself and tells the form, which
    // shows the page: VK_RIGHT the firmware page, VK_LEFT the settings page.
    void PostTabKey(WPARAM key)
    {
        HWND tab = m_app.Control(IDC_TAB_MAIN);
        PostMessageW(tab, WM_KEYDOWN, key, 0);
        PostMessageW(tab, WM_KEYUP, key, 0);
    }
    void ShowFirmwarePage()
    {
        PostTabKey(VK_RIGHT);
        CAppUnderTest::WaitFor([&] { return m_app.IsVisible(IDC_FIRMWARE_BUTTON_START); }, 3000);
    }
    void ShowSettingsPage()
    {
        PostTabKey(VK_LEFT);
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsVisible(IDC_SPIN_SYSTEMID); }, 3000));
    }

    HWND OpenBrowseDialog() { return FileDialogDriver::Open(m_app, IDC_FIRMWARE_BUTTON_BROWSE); }
    void Browse(const std::wstring& path)
    {
        HWND dlg = OpenBrowseDialog();
        ASSERT_NE(dlg, nullptr) << "no open-file dialog";
        ASSERT_TRUE(FileDialogDriver::Choose(dlg, path)) << FileDialogDriver::Describe(dlg);
    }
    // Browse with a file that must load: the path shows in the path box.
    void BrowseValid(const std::wstring& path)
    {
        Browse(path);
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.Text(IDC_FIRMWARE_EDIT_PATH) == path; }, 5000))
            << "path box: " << Narrow(m_app.Text(IDC_FIRMWARE_EDIT_PATH));
        ASSERT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    }

    // Clicks Upgrade as the user would: only an enabled button can be clicked. (The click is
    // posted as the button's notification, so a message box it leads to does not block.)
    bool ClickUpgrade() { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START) && m_app.Click(IDC_FIRMWARE_BUTTON_START); }
    // Clicks Upgrade and waits for its question.
    HWND AskUpgrade()
    {
        if (!m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START)) return nullptr;
        HWND box = UpgradeDriver::Ask(m_app);
        EXPECT_NE(box, nullptr) << "Upgrade asked nothing";
        if (box) {
            EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPGRADE_CONFIRM"));
        }
        return box;
    }
    // Clicks Upgrade and answers its question Yes.
    bool PressUpgrade()
    {
        HWND box = AskUpgrade();
        return box != nullptr && CAppUnderTest::AnswerMessageBox(box, IDYES);
    }
    // The running look: the page's controls and the whole form disabled.
    bool Uploading() { return !m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE) && !IsWindowEnabled(m_app.Form()); }
    // The page back in its idle look after an upload ended.
    bool UploadEnded() { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE) && IsWindowEnabled(m_app.Form()); }
    // The page's message box, if one shows within timeoutMs.
    HWND MessageBox(DWORD timeoutMs) { return m_app.FindMessageBox(timeoutMs); }

    // The bar as it shows now: a first capture brings the window to the top, and the window
    // is given a moment to repaint before the one that counts.
    CAppUnderTest::Capture CaptureBar()
    {
        m_app.CaptureControl(IDC_PROGRESS_FWPROC);
        Sleep(300);
        return m_app.CaptureControl(IDC_PROGRESS_FWPROC);
    }

    // Pixels of the bar's done part along the inner row just below the frame (the text,
    // centred vertically, never reaches it).
    int DoneWidth()
    {
        CAppUnderTest::Capture cap = CaptureBar();
        if (cap.width == 0) return -1;
        int n = 0;
        for (int x = 2; x < cap.width - 2; ++x)
            if (cap.At(x, 2) == GetSysColor(COLOR_HIGHLIGHT)) ++n;
        return n;
    }
    size_t TextPixelsOfBar()
    {
        CAppUnderTest::Capture cap = CaptureBar();
        const COLORREF bk = GetSysColor(COLOR_WINDOW);
        const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
        size_t n = 0;
        for (int y = 3; y < cap.height - 3; ++y)
            for (int x = 3; x < cap.width - 3; ++x)
                if (cap.At(x, y) != bk && cap.At(x, y) != bar) ++n;
        return n;
    }

    void ExpectIdleWithFile(const std::wstring& path)
    {
        EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path);
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_EDIT_PATH));
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
        EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    }

    // Waits for a keep-alive exchange, so that the next one is three seconds away and the
    // simulator's records, cleared then, begin with the upload. Upgrade would wait for a
    // keep-alive's reply on its own; the tests that show that press it on purpose while one
    // is on its way.
    void WaitPastKeepAlive()
    {
        m_sim.ClearRecords();
        ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 4000)) << "no keep-alive: the link was lost";
        Sleep(150);
        m_sim.ClearRecords();
    }

    // The program's failure box: caption and body of IDS_FWMSG_UPLOAD_FAILED, warning icon.
    void ExpectFailedBox(HWND box)
    {
        ASSERT_NE(box, nullptr) << "the upload's failure was not reported";
        EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_FAILED"));
        EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(LangBody(L"IDS_FWMSG_UPLOAD_FAILED")), std::wstring::npos);
    }
    // After a failed upload the connection is over: the controller may sit in its boot loader.
    // The disconnect message follows the disabled pages at once and stays for 2 s.
    void ExpectDisconnected()
    {
        EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
        EXPECT_TRUE(
            CAppUnderTest::WaitFor([&] { return m_app.Text(IDC_STATIC_STATUS) == Lang(L"IDS_MSG_DISCONNECT"); }, 1000))
            << "status line: " << ::testing::PrintToString(m_app.Text(IDC_STATIC_STATUS));
    }
    // The completion box within timeoutMs (and the reconnect after it), every block accepted,
    // and nothing but the boot loader's bytes on the line while it was spoken to.
    void ExpectCompletedWithOnly(const std::vector<Bytes>& blocks, DWORD timeoutMs)
    {
        HWND box = MessageBox(timeoutMs + kReconnectMs);
        ASSERT_NE(box, nullptr) << "not completed";
        EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
        EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
        ExpectOnlyBootLoaderBytesAfterTheEntry();
        CAppUnderTest::AnswerMessageBox(box, IDOK);
    }
    // No frame of the link (a keep-alive, say) reached the line after the entry request while
    // the boot loader was spoken to: from the entry request on, it and every block come back
    // to back (a reconnect after a completed upload follows them). Before it a keep-alive may
    // have gone out while the question was answered on a slow machine: the upload waits for
    // its reply.
    void ExpectOnlyBootLoaderBytesAfterTheEntry()
    {
        const Bytes raw = m_sim.RawBytes();
        Bytes boot = kEntryRequest;
        for (const SimBootBlock& b : m_sim.BootBlocks()) boot.insert(boot.end(), b.bytes.begin(), b.bytes.end());
        const auto entry = std::search(raw.begin(), raw.end(), kEntryRequest.begin(), kEntryRequest.end());
        ASSERT_TRUE(entry != raw.end()) << "no entry request reached the line";
        ASSERT_GE(static_cast<size_t>(raw.end() - entry), boot.size()) << "bytes of the boot loader's are missing";
        EXPECT_TRUE(Bytes(entry, entry + boot.size()) == boot) << "bytes other than the boot loader's reached the line";
    }
    // The text of a key used as a pattern, as the program fills it.
    std::wstring LangFormatted(const wchar_t* key, std::initializer_list<FormatArg> args)
    {
        return SafeFormat(Lang(key), args);
    }
    std::wstring ModelName() const { return Widen(CControllerModel::kDefaultModelName); }

    // Connects, loads an image of these blocks and sets the boot loader's script.
    // programFolder: a copy of the program to start instead of the built one.
    std::wstring PrepareUpload(const std::vector<size_t>& payloads, const std::vector<SimBootReply>& script,
                               std::vector<Bytes>* blocks = nullptr, const std::wstring& programFolder = std::wstring())
    {
        m_sim.SetBootScript(script);
        if (!m_app.Start({}, 30000, programFolder)) {
            ADD_FAILURE() << m_app.Error();
            return std::wstring();
        }
        Connect();
        ShowFirmwarePage();
        // A parameterised test's name holds a '/', which no file name can.
        std::wstring name = TestName();
        std::replace(name.begin(), name.end(), L'/', L'-');
        std::wstring path = WriteFile(name + L".bin", MakeImage(payloads, kSimModel, blocks));
        BrowseValid(path);
        WaitPastKeepAlive();
        EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path);
        return path;
    }

    const std::wstring m_folderName;
    std::wstring m_folder;
    std::vector<std::wstring> m_files;
    std::wstring m_target; // typed into the target list before Connect; empty: the search
};

} // namespace UpdateE2E
