// The firmware page of the real program in a real window, driven from outside as a user would,
// against the simulated controller and its boot loader on a virtual COM pair. COM80 is the
// program's end (with a Ports device node so that the search lists it), COM81 the controller's.
// The system's open-file dialog is driven from outside too: the test finds it, types the path
// into its file-name box and presses Open.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/update/FileDialogDriver.h"

namespace {

constexpr int kAppPort = 80;
constexpr int kSimPort = 81;
constexpr uint8_t kSimModel = CControllerModel::kDefaultModelCode;
const std::vector<uint8_t> kEntryRequest = {0xFE, 0xC0, 0x40, 0xFD};

using Bytes = std::vector<uint8_t>;

// Blocks with these payload sizes (pseudo-random bytes), then the trailer.
Bytes MakeImage(const std::vector<size_t>& payloads, uint8_t trailer, std::vector<Bytes>* blocks = nullptr)
{
    return FirmwareImageBuilder::Make(payloads, trailer, 0x2545F491u + uint32_t(payloads.size()), blocks);
}

std::wstring Widen(const char* s)
{
    return std::wstring(s, s + strlen(s));
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
}

class UpdateEndToEnd : public AppEndToEndFixture {
protected:
    UpdateEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-update-") {}

    void SetUp() override
    {
        AppEndToEndFixture::SetUp();
        if (HasFatalFailure()) return;
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"tavro-update-e2e";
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

    std::wstring LangBody(const wchar_t* key)
    {
        std::wstring t = Lang(key);
        size_t p = t.rfind(L'\n');
        return p == std::wstring::npos || p == 0 ? t : t.substr(0, p);
    }
    std::wstring LangCaption(const wchar_t* key)
    {
        std::wstring t = Lang(key);
        size_t p = t.rfind(L'\n');
        return p == std::wstring::npos || p == 0 ? std::wstring() : t.substr(p + 1);
    }

    bool Connected()
    {
        return m_app.IsEnabled(IDC_TAB_MAIN) && m_app.Text(IDC_STATIC_STATUS).empty() &&
               !m_app.Text(IDC_FIRMWARE_STATIC_INFO2).empty();
    }
    void Connect()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Connected(); }, 15000)) << "not connected";
        ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000));
    }
    void Disconnect()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_TAB_MAIN); }, 5000));
    }

    // Shows the firmware page: the tab control moves its selection on the arrow key itself and
    // tells the form, which shows the page.
    void ShowFirmwarePage()
    {
        HWND tab = m_app.Control(IDC_TAB_MAIN);
        PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
        PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);
        CAppUnderTest::WaitFor([&] { return m_app.IsVisible(IDC_FIRMWARE_BUTTON_START); }, 3000);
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
    bool PressUpgrade()
    {
        return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START) && m_app.Click(IDC_FIRMWARE_BUTTON_START);
    }
    // The running look: the page's controls and the whole form disabled.
    bool Uploading() { return !m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE) && !IsWindowEnabled(m_app.Form()); }
    // The page back in its idle look after an upload ended.
    bool UploadEnded()
    {
        return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE) && IsWindowEnabled(m_app.Form());
    }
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

    // The link's keep-alive goes on while uploading. Had its reply still been on its way when
    // Upgrade is pressed, it would meet the boot loader's first reply and both would be
    // discarded; so Upgrade is pressed right after a keep-alive exchange, with the next one
    // three seconds away. Clears the simulator's records.
    void WaitPastKeepAlive()
    {
        m_sim.ClearRecords();
        ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 4000)) << "no keep-alive: the link was lost";
        Sleep(150);
        m_sim.ClearRecords();
    }

    // Connects, loads an image of these blocks and sets the boot loader's script.
    std::wstring PrepareUpload(const std::vector<size_t>& payloads, const std::vector<SimBootReply>& script,
                               std::vector<Bytes>* blocks = nullptr)
    {
        m_sim.SetBootScript(script);
        StartApp();
        Connect();
        ShowFirmwarePage();
        std::wstring path = WriteFile(TestName() + L".bin", MakeImage(payloads, kSimModel, blocks));
        BrowseValid(path);
        WaitPastKeepAlive();
        EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path);
        return path;
    }

    std::wstring m_folder;
    std::vector<std::wstring> m_files;
};

} // namespace

TEST_F(UpdateEndToEnd, StartsWithoutControllerWithEmptyInfoPathAndUpgradeDisabled)
{
    StartApp();
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_STATIC_INFO2).empty());
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_BUTTON_START), Lang(L"IDC_FIRMWARE_BUTTON_START"));
    EXPECT_EQ(m_app.Text(IDC_PAGEUPDATE_HEADER), Lang(L"IDC_PAGEUPDATE_HEADER"));
}

TEST_F(UpdateEndToEnd, InfoLineShowsModelAndVersionOfTheConnectedController)
{
    m_sim.SetFirmwareVersion(2, 5, 6, 1);
    StartApp();
    Connect();
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.5. 6 1");
}

TEST_F(UpdateEndToEnd, BrowseStartsInTheFirmwareFolderBesideTheProgram)
{
    // The file name alone is found only if the dialog opened in that folder.
    const std::wstring sample = L"SAMPLE-for-simulator-SIM-8CH-FODN.bin";
    const std::wstring full = CAppUnderTest::ProgramFolder() + L"\\firmware\\" + sample;
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no sample image in the build";
    StartApp();
    Connect();
    ShowFirmwarePage();
    HWND dlg = OpenBrowseDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(FileDialogDriver::Choose(dlg, sample)) << FileDialogDriver::Describe(dlg);
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty(); }, 5000));
    EXPECT_EQ(_wcsicmp(m_app.Text(IDC_FIRMWARE_EDIT_PATH).c_str(), full.c_str()), 0)
        << Narrow(m_app.Text(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
}

TEST_F(UpdateEndToEnd, ValidFileEnablesUpgradeAndShowsTheReadyText)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_EQ(TextPixelsOfBar(), 0u) << "no text before a file is chosen";
    std::wstring path = WriteFile(L"valid.bin", MakeImage({256, 256, 10}, kSimModel));
    BrowseValid(path);
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_EQ(MessageBox(500), nullptr) << "no message for a valid file";
    EXPECT_GT(TextPixelsOfBar(), 20u) << "the ready text is drawn across the bar";
}

TEST_F(UpdateEndToEnd, InvalidFileAfterAValidOneShowsTheErrorBoxAndForgetsTheChoice)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const struct {
        const wchar_t* name;
        Bytes content;
    } invalid[] = {
        {L"wrong-model.bin", MakeImage({16, 16}, uint8_t(kSimModel + 1))},
        {L"short.bin", [] { Bytes b = MakeImage({16, 16}, kSimModel); b.erase(b.end() - 2); return b; }()},
        {L"empty.bin", Bytes{}},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(Narrow(c.name));
        BrowseValid(WriteFile(L"good.bin", MakeImage({16, 16}, kSimModel)));
        Browse(WriteFile(c.name, c.content));
        HWND box = MessageBox(5000);
        ASSERT_NE(box, nullptr) << "the file-error box";
        EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_FILE_ERROR"));
        EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(LangBody(L"IDS_FWMSG_FILE_ERROR")), std::wstring::npos)
            << Narrow(CAppUnderTest::MessageBoxText(box));
        EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
        EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    }
}

TEST_F(UpdateEndToEnd, CancelledBrowseChangesNothing)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    std::wstring path = WriteFile(L"kept.bin", MakeImage({100, 300}, kSimModel));
    BrowseValid(path);
    const size_t textBefore = TextPixelsOfBar();
    EXPECT_GT(textBefore, 20u);
    CAppUnderTest::Capture before = CaptureBar();
    HWND dlg = OpenBrowseDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(FileDialogDriver::Press(dlg, IDCANCEL));
    EXPECT_EQ(MessageBox(500), nullptr);
    ExpectIdleWithFile(path);
    EXPECT_TRUE(before.pixels == CaptureBar().pixels) << "not even the bar's text changed";
}

TEST_F(UpdateEndToEnd, UploadSendsEveryBlockInOrderThenReportsAndDisconnects)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    const std::wstring path = PrepareUpload({256, 256, 256, 0, 256, 256, 256, 256, 256, 77}, {}, &blocks);
    const int before = DoneWidth();
    EXPECT_EQ(before, 0);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_FALSE(IsWindowEnabled(m_app.Form())) << "the form is locked while uploading";

    // Progress moves while the blocks go out (each block takes about 270 ms on the paced line).
    ASSERT_TRUE(m_sim.WaitForBootBlocks(5, 10000));
    const int midway = DoneWidth();
    m_app.SaveScreenshot(L"firmware-upload-midway");
    EXPECT_GT(midway, 0);

    HWND box = MessageBox(20000);
    ASSERT_NE(box, nullptr) << "the completion box";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(LangBody(L"IDS_FWMSG_UPLOAD_COMPLETED")), std::wstring::npos);

    // Byte-exact and in order: the entry request, then every block once.
    const Bytes raw = m_sim.RawBytes();
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), kEntryRequest);
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
    EXPECT_EQ(m_sim.BootBlocks().size(), blocks.size());

    // Disconnected before the box showed.
    EXPECT_FALSE(m_app.IsEnabled(IDC_TAB_MAIN));
    EXPECT_EQ(m_app.Text(IDC_STATIC_STATUS), Lang(L"IDS_MSG_DISCONNECT"));
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path) << "the file was valid for the controller at the end";
}

TEST_F(UpdateEndToEnd, RefusedBlockIsSentAgainUpToFiveTimesThenTheUploadEndsWithoutMessage)
{
    using R = SimBootReply;
    const std::wstring path = PrepareUpload({40, 40, 40}, {R::Acknowledge(), R::Refusal(), R::Refusal(0x13),
                                                           R::Refusal(0xFF), R::Refusal(), R::Refusal()});
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return UploadEnded() && m_sim.BootBlocks().size() >= 5; }, 10000));
    EXPECT_EQ(m_sim.BootBlocks().size(), 5u) << "one sending and four repeats";
    for (const SimBootBlock& b : m_sim.BootBlocks()) EXPECT_EQ(b.bytes.size(), 42u);
    EXPECT_EQ(MessageBox(1000), nullptr) << "an aborted upload shows no message";
    ExpectIdleWithFile(path);
    EXPECT_TRUE(m_app.IsEnabled(IDC_TAB_MAIN)) << "still connected";

    // A reply after the end sends nothing.
    m_sim.SendRaw({0x11});
    Sleep(1000);
    EXPECT_EQ(m_sim.BootBlocks().size(), 5u);
}

TEST_F(UpdateEndToEnd, AnAcknowledgeBetweenRefusalsStartsTheCountAgain)
{
    using R = SimBootReply;
    std::vector<Bytes> blocks;
    std::vector<SimBootReply> script = {R::Acknowledge()};
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 4; ++i) script.push_back(R::Refusal());
        script.push_back(R::Acknowledge());
    }
    PrepareUpload({30, 20, 10}, script, &blocks);
    ASSERT_TRUE(PressUpgrade());
    HWND box = MessageBox(15000);
    ASSERT_NE(box, nullptr) << "completed";
    const std::vector<SimBootBlock> sent = m_sim.BootBlocks();
    ASSERT_EQ(sent.size(), 11u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sent[i].bytes, blocks[0]);
    for (size_t i = 5; i < 10; ++i) EXPECT_EQ(sent[i].bytes, blocks[1]);
    EXPECT_EQ(sent[10].bytes, blocks[2]);
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
    CAppUnderTest::AnswerMessageBox(box, IDOK);
}

TEST_F(UpdateEndToEnd, RefusedEntryRequestCountsAsTheFirstRefusalOfBlockZero)
{
    using R = SimBootReply;
    PrepareUpload({12, 12}, {R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal()});
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return UploadEnded() && m_sim.BootBlocks().size() >= 4; }, 10000));
    Sleep(300);
    EXPECT_EQ(m_sim.BootBlocks().size(), 4u) << "block 0 sent four times after the refused entry request";
    EXPECT_EQ(MessageBox(500), nullptr);
}

TEST_F(UpdateEndToEnd, SilenceEndsTheUploadOnThe41stTickNotThe40th)
{
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    const std::wstring path = PrepareUpload({50, 50}, {SimBootReply::Silence()});
    ASSERT_TRUE(PressUpgrade());
    const DWORD start = GetTickCount();
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return UploadEnded(); }, 15000));
    const DWORD elapsed = GetTickCount() - start;
    // 41 ticks of 250 ms from the start: 10.25 s; the 40th tick (10.0 s) keeps it running.
    EXPECT_GE(elapsed, 10100u);
    EXPECT_LE(elapsed, 12500u);
    EXPECT_TRUE(m_sim.BootBlocks().empty()) << "no reply, no block";
    EXPECT_EQ(MessageBox(500), nullptr);
    ExpectIdleWithFile(path);
}

TEST_F(UpdateEndToEnd, SilenceIsCountedFromTheLastReplyByte)
{
    using R = SimBootReply;
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    PrepareUpload({50, 50}, {R::Acknowledge(), R::Silence()});
    // The entry request is answered at once; block 0 then gets no answer.
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(m_sim.WaitForBootBlocks(1, 5000));
    const DWORD lastReply = GetTickCount();
    Sleep(9600);
    EXPECT_TRUE(Uploading()) << "still waiting after 9.6 s of silence";
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return UploadEnded(); }, 3000));
    const DWORD elapsed = GetTickCount() - lastReply;
    EXPECT_GE(elapsed, 9900u);
    EXPECT_LE(elapsed, 12500u);
    EXPECT_EQ(MessageBox(500), nullptr);
}

TEST_F(UpdateEndToEnd, TwoBytesArrivingTogetherAreDiscarded)
{
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    std::vector<Bytes> blocks;
    PrepareUpload({20, 20}, {SimBootReply::Silence()}, &blocks);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    Sleep(300);
    // Both in one write, so that they arrive together, as a line at full speed can bring them.
    m_sim.SetPacing(false);
    m_sim.SendRaw({0x11, 0x11});
    Sleep(1000);
    EXPECT_TRUE(m_sim.BootBlocks().empty()) << "neither byte reached the page";
    EXPECT_TRUE(Uploading());
    // A single byte afterwards is taken: block 0 goes out.
    m_sim.SendRaw({0x11});
    ASSERT_TRUE(m_sim.WaitForBootBlocks(1, 3000));
    EXPECT_EQ(m_sim.BootBlocks()[0].bytes, blocks[0]);
}

TEST_F(UpdateEndToEnd, UpgradeWithoutControllerLeavesThePageAsItWas)
{
    StartApp();
    ShowFirmwarePage();
    // With no controller the model code is 0: only an image ending in 0x00 loads.
    Browse(WriteFile(L"for-model-56.bin", MakeImage({8}, kSimModel)));
    HWND box = MessageBox(5000);
    ASSERT_NE(box, nullptr);
    CAppUnderTest::AnswerMessageBox(box, IDOK);
    const std::wstring path = WriteFile(L"no-controller.bin", MakeImage({8, 8}, 0x00));
    BrowseValid(path);
    ASSERT_TRUE(PressUpgrade());
    Sleep(1000);
    ExpectIdleWithFile(path);
    EXPECT_EQ(MessageBox(300), nullptr);
    EXPECT_TRUE(m_sim.RawBytes().empty()) << "nothing was written";
}

TEST_F(UpdateEndToEnd, FileIsDroppedWhenAControllerOfAnotherModelConnects)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const std::wstring path = WriteFile(L"model-56.bin", MakeImage({64}, kSimModel));
    BrowseValid(path);
    Disconnect();
    // The same controller again: the file still fits.
    Connect();
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path);
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    Disconnect();
    m_sim.SetModelCode(uint8_t(kSimModel + 1));
    Connect();
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_EQ(MessageBox(500), nullptr) << "dropped without a message";
}

TEST_F(UpdateEndToEnd, LanguageChangeChangesTheTextsAndKeepsTheLoadedFile)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const std::wstring path = WriteFile(L"kept-across-languages.bin", MakeImage({32}, kSimModel));
    BrowseValid(path);
    HWND combo = m_app.Control(IDC_COMBO_LANGUAGE);
    const int before = m_app.ComboSelection(IDC_COMBO_LANGUAGE);
    ASSERT_GE(m_app.ComboCount(IDC_COMBO_LANGUAGE), 2) << "two language files ship";
    // Picks another language as the user would: the list's selection, then its notification.
    auto choose = [&](int index) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(combo, CB_SETCURSEL, WPARAM(index), 0, SMTO_ABORTIFHUNG, 3000, &result);
        PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_COMBO_LANGUAGE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    };
    const int other = before == 0 ? 1 : 0;
    choose(other);
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] { return m_app.Text(IDC_FIRMWARE_BUTTON_BROWSE) == Lang(L"IDC_FIRMWARE_BUTTON_BROWSE"); }, 5000));
    EXPECT_EQ(m_app.ComboSelection(IDC_COMBO_LANGUAGE), other);
    EXPECT_EQ(m_app.Text(IDC_PAGEUPDATE_HEADER), Lang(L"IDC_PAGEUPDATE_HEADER"));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_UPDATE3), Lang(L"IDC_FIRMWARE_STATIC_UPDATE3"));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.5. 6 1")
        << "the info line is filled again from the new pattern";
    ExpectIdleWithFile(path);
    choose(before);   // the choice is stored; leave it as it was
    CAppUnderTest::WaitFor([&] { return m_app.Text(IDC_FIRMWARE_BUTTON_BROWSE) == Lang(L"IDC_FIRMWARE_BUTTON_BROWSE"); },
                           5000);
}

TEST_F(UpdateEndToEnd, PageTextsHaveTheirColours)
{
    StartApp();
    Connect();   // an enabled page draws its texts in their colours
    ShowFirmwarePage();
    auto closeTo = [](COLORREF want) {
        return [want](COLORREF c) {
            return abs(int(GetRValue(c)) - int(GetRValue(want))) <= 24 &&
                   abs(int(GetGValue(c)) - int(GetGValue(want))) <= 24 &&
                   abs(int(GetBValue(c)) - int(GetBValue(want))) <= 24;
        };
    };
    const struct {
        int id;
        COLORREF colour;
    } cases[] = {
        {IDC_PAGEUPDATE_HEADER, RGB(0, 49, 150)},       {IDC_FIRMWARE_STATIC_INFO1, RGB(37, 87, 255)},
        {IDC_FIRMWARE_STATIC_UPDATE1, RGB(37, 87, 255)}, {IDC_FIRMWARE_STATIC_INFO2, RGB(72, 115, 255)},
        {IDC_FIRMWARE_STATIC_UPDATE2, RGB(150, 49, 0)},  {IDC_FIRMWARE_STATIC_UPDATE3, RGB(150, 49, 0)},
    };
    // The first capture brings the window to the top; the next ones see it repainted.
    m_app.CaptureControl(IDC_PAGEUPDATE_HEADER);
    Sleep(500);
    for (const auto& c : cases) {
        CAppUnderTest::Capture cap = m_app.CaptureControl(c.id);
        EXPECT_GT(cap.Count(closeTo(c.colour)), 10u) << "control " << c.id;
        EXPECT_EQ(cap.Count([](COLORREF p) { return p == RGB(0, 0, 0); }), 0u) << "no black text in control " << c.id;
    }
}
