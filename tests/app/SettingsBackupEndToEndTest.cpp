// The settings backup of the main window's system menu in the real program, against the
// simulated controller: a file saved from one controller and loaded onto another (the same
// simulator with its factory settings) leaves it with the same settings, written with the
// frames the settings page sends, and says so only once every write was acknowledged; a load
// cut off by a controller that stops answering, or by an unplugged adapter, says how many
// settings were acknowledged, which one is unknown and how many were not sent; settings the
// controller does not offer are named before anything is written, and a file of which it
// offers none is refused; a file of another model and a broken file are refused with a
// message and nothing is written; the commands are grey while no controller is connected.
// The save and open dialogs are driven from outside, as the firmware page's is.
//
// The program opens COM110, the simulator sits on COM111.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/update/FileDialogDriver.h"

namespace {

constexpr int kAppPort = 110;
constexpr int kSimPort = 111;
constexpr uint8_t kWriteBlock = 0x28;
constexpr uint8_t kSetBypass = 0x32;

using Block = CControllerModel::Block;
using Bytes = std::vector<uint8_t>;

// Factory settings with every setting the page writes changed: what the saved file must carry.
Block ChangedSettings()
{
    Block b = CControllerModel::DefaultSettings();
    b[17] = 42; // system id
    b[18] = 7;  // push time
    b[19] = 2;  // DC output linked to power
    for (int k = 0; k < 8; ++k) {
        b[33 + 3 * k] = static_cast<uint8_t>(20 + k);  // on delays
        b[34 + 3 * k] = static_cast<uint8_t>(100 + k); // off delays
    }
    b[32 + 3 * 2] = 2; // channel 3 under manual control
    const uint8_t net[] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xA5, 10, 1, 2, 30, 10, 1, 2, 254, 255, 255, 0, 0};
    std::copy(std::begin(net), std::end(net), b.begin() + 64); // MAC, a byte, IP, gateway, mask
    b[112] = 1;                                                // channel switch lock
    return b;
}

Bytes WriteFrame(int address, const Block& block, int count)
{
    Bytes payload;
    for (uint8_t b :
         {static_cast<uint8_t>(address), uint8_t(0), uint8_t(0), uint8_t(0), static_cast<uint8_t>(count), uint8_t(0)})
        payload.push_back(b);
    for (int i = 0; i < count; ++i) payload.push_back(block[static_cast<size_t>(address + i)]);
    return CControllerModel::MakeFrame(kWriteBlock, payload);
}

// The writes the settings page makes for each of those settings, in the order tavro-cli restore
// sends them (block address order, the network area as one write).
std::vector<Bytes> ExpectedWrites(const Block& b)
{
    std::vector<Bytes> frames = {WriteFrame(17, b, 1), WriteFrame(18, b, 1), WriteFrame(19, b, 1)};
    for (int k = 0; k < 8; ++k)
        for (int field = 0; field < 3; ++field) frames.push_back(WriteFrame(32 + 3 * k + field, b, 1));
    frames.push_back(WriteFrame(64, b, 29));
    frames.push_back(WriteFrame(112, b, 1));
    return frames;
}

std::string Hex(const Bytes& b)
{
    return CSimulatorPort::Hex(b);
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
}

// The pattern with its "%s" filled with the texts and its "%d" with the numbers, each in their
// own order (as the program's safe format takes them).
std::wstring Filled(std::wstring pattern, const std::vector<std::wstring>& texts,
                    const std::vector<size_t>& numbers = {})
{
    for (const std::wstring& t : texts) {
        const size_t at = pattern.find(L"%s");
        if (at != std::wstring::npos) pattern.replace(at, 2, t);
    }
    for (size_t n : numbers) {
        const size_t at = pattern.find(L"%d");
        if (at != std::wstring::npos) pattern.replace(at, 2, std::to_wstring(n));
    }
    return pattern;
}

std::wstring LeafOf(const std::wstring& path)
{
    return path.substr(path.rfind(L'\\') + 1);
}

class SettingsBackupEndToEnd : public AppEndToEndFixture {
protected:
    SettingsBackupEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-backup-") {}

    std::wstring Status() { return m_app.Text(IDC_STATIC_STATUS); }

    // A file of the artifacts folder for this test (removed first).
    std::wstring File(const wchar_t* suffix)
    {
        const std::wstring path = CAppUnderTest::ArtifactsFolder() + L"\\backup-" + TestName() + suffix;
        DeleteFileW(path.c_str());
        return path;
    }

    static void WriteText(const std::wstring& path, const std::string& text)
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    }

    void ConnectFully()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(
            CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_EDIT_SYSTEMID) && Status().empty(); }, 15000))
            << "status: " << Narrow(Status());
        ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000)); // the status request after the settings
    }

    void Disconnect()
    {
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_EDIT_SYSTEMID); }, 5000));
    }

    // Opens the system menu as Alt+Space does and tells, for its first two items (the settings
    // commands), whether each is drawn in the menu's text colour (black ink) or greyed. The menu
    // is another process's, so it is read from the screen; Escape closes it again.
    ::testing::AssertionResult MenuItemsEnabled(bool& save, bool& load)
    {
        if (!m_app.Post(WM_SYSCOMMAND, SC_KEYMENU, ' ')) return ::testing::AssertionFailure() << "post failed";
        HWND popup = nullptr;
        CAppUnderTest::WaitFor(
            [&] {
                for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
                     w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    if (pid == m_app.ProcessId() && IsWindowVisible(w)) popup = w;
                }
                return popup != nullptr;
            },
            5000);
        if (!popup) return ::testing::AssertionFailure() << "the system menu did not open";
        // The keyboard opens it with its first item highlighted: Up moves the highlight to the
        // last item, away from the two that are read.
        PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
        // Rows with ink form the items' text lines, top down; a line counts as enabled when it
        // has black pixels (greyed text has none).
        std::vector<bool> lines;
        bool highlighted = true;
        CAppUnderTest::WaitFor(
            [&] {
                const CAppUnderTest::Capture cap = m_app.CaptureWindow(popup);
                lines.clear();
                highlighted = false;
                bool inLine = false;
                size_t black = 0;
                for (int y = 3; y < cap.height - 3; ++y) {
                    size_t ink = 0, dark = 0, selection = 0;
                    for (int x = 3; x < cap.width - 3; ++x) {
                        const COLORREF c = cap.At(x, y);
                        const int m = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
                        if (m < 200) ++ink;
                        if (m < 60) ++dark;
                        if (GetBValue(c) > 100 && GetRValue(c) < 60) ++selection; // the highlight's blue
                    }
                    if (lines.size() < 2 && selection > size_t(cap.width / 2)) highlighted = true;
                    if (ink > 0 && !inLine) black = 0;
                    if (ink > 0) black += dark;
                    if (ink == 0 && inLine) lines.push_back(black > 10);
                    inLine = ink > 0;
                }
                return lines.size() >= 3 && !highlighted; // both commands, the separator, the system's own
            },
            3000);
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        CAppUnderTest::WaitFor([&] { return !IsWindowVisible(popup); }, 3000);
        if (lines.size() < 3 || highlighted) return ::testing::AssertionFailure() << "no items read from the menu";
        save = lines[0];
        load = lines[1];
        return ::testing::AssertionSuccess();
    }

    // Chooses the command as the system menu does and waits for its file dialog.
    HWND OpenDialog(UINT command)
    {
        if (!m_app.Post(WM_SYSCOMMAND, command, 0)) return nullptr;
        HWND dlg = m_app.FindMessageBox(10000);
        if (dlg) CAppUnderTest::WaitFor([&] { return FileDialogDriver::FileNameBox(dlg) != nullptr; }, 5000);
        return dlg;
    }

    void Choose(UINT command, const std::wstring& path)
    {
        HWND dlg = OpenDialog(command);
        ASSERT_NE(dlg, nullptr) << "no file dialog";
        ASSERT_TRUE(FileDialogDriver::Choose(dlg, path)) << FileDialogDriver::Describe(dlg);
    }

    // The box shows the message of key filled with the texts and numbers, and its caption.
    void ExpectBox(HWND box, const wchar_t* key, const std::vector<std::wstring>& texts,
                   const std::vector<size_t>& numbers)
    {
        const std::wstring text = CAppUnderTest::MessageBoxText(box);
        const std::wstring lang = Lang(key);
        ASSERT_NE(lang.rfind(L'\n'), std::wstring::npos) << Narrow(key);
        const std::wstring message = Filled(lang.substr(0, lang.rfind(L'\n')), texts, numbers);
        EXPECT_NE(text.find(message), std::wstring::npos) << Narrow(text) << "\nexpected: " << Narrow(message);
        wchar_t title[256] = L"";
        GetWindowTextW(box, title, 256);
        EXPECT_EQ(std::wstring(title), lang.substr(lang.rfind(L'\n') + 1));
    }

    // Saves the controller's settings (with every setting the page writes changed) to a file,
    // then gives the simulator its factory settings again and connects to it: the file holds
    // ExpectedWrites(ChangedSettings()).
    std::wstring SavedChangedSettings()
    {
        m_sim.SetSettings(ChangedSettings());
        ConnectFully();
        const std::wstring path = File(L".json");
        Choose(IDM_SETTINGS_SAVE, path);
        EXPECT_TRUE(CAppUnderTest::WaitFor(
            [&] { return Status() == Filled(Lang(L"IDS_MSG_SETTINGS_SAVED"), {LeafOf(path)}); }, 5000))
            << Narrow(Status());
        Disconnect();
        m_sim.SetSettings(CControllerModel::DefaultSettings());
        ConnectFully();
        return path;
    }

    // Loads the file and answers its question with Yes.
    void LoadConfirmed(const std::wstring& path)
    {
        Choose(IDM_SETTINGS_LOAD, path);
        HWND box = m_app.FindMessageBox(5000);
        ASSERT_NE(box, nullptr) << "no confirmation";
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));
    }

    // Something the settings page sends at once: once it has come, any write the program had
    // queued before it has come too (one request at a time, in order).
    void SendMarkerRequest()
    {
        const size_t before = m_sim.FramesWithCode(kSetBypass).size();
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_BYPASS_ONOFF));
        ASSERT_TRUE(m_sim.WaitForFrame(kSetBypass, 5000, before + 1));
    }

    // Loads the file and expects the message box of key (message and caption), answered with OK;
    // then nothing may be written.
    void ExpectRefused(const std::wstring& path, const wchar_t* key, const std::vector<std::wstring>& texts)
    {
        m_sim.ClearRecords();
        Choose(IDM_SETTINGS_LOAD, path);
        HWND box = m_app.FindMessageBox(5000);
        ASSERT_NE(box, nullptr) << "no message";
        const std::wstring text = CAppUnderTest::MessageBoxText(box);
        const std::wstring lang = Lang(key);
        const std::wstring caption = lang.substr(lang.rfind(L'\n') + 1);
        const std::wstring first = Filled(lang.substr(0, lang.find(L'\n')), texts);
        EXPECT_NE(text.find(first), std::wstring::npos) << Narrow(text);
        for (const std::wstring& t : texts) EXPECT_NE(text.find(t), std::wstring::npos) << Narrow(t);
        wchar_t title[256] = L"";
        GetWindowTextW(box, title, 256);
        EXPECT_EQ(std::wstring(title), caption);
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
        Sleep(1500);
        EXPECT_TRUE(m_sim.FramesWithCode(kWriteBlock).empty());
    }
};

TEST_F(SettingsBackupEndToEnd, FileSavedFromOneControllerGivesAnotherTheSameSettingsWithThePagesWrites)
{
    const Block source = ChangedSettings();
    m_sim.SetSettings(source);
    StartApp();
    ConnectFully();
    const std::wstring path = File(L".json");
    Choose(IDM_SETTINGS_SAVE, path);
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] { return Status() == Filled(Lang(L"IDS_MSG_SETTINGS_SAVED"), {path.substr(path.rfind(L'\\') + 1)}); },
        5000))
        << Narrow(Status());
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    Disconnect();

    // The second controller: the same model with its factory settings.
    m_sim.SetSettings(CControllerModel::DefaultSettings());
    ConnectFully();
    ASSERT_EQ(m_app.SpinPosition(IDC_SPIN_SYSTEMID), 1);
    m_sim.ClearRecords();
    Choose(IDM_SETTINGS_LOAD, path);
    HWND box = m_app.FindMessageBox(5000);
    ASSERT_NE(box, nullptr) << "no confirmation";
    const std::wstring question = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(question.find(L"SIM-8CH-FODN"), std::wstring::npos) << Narrow(question);
    EXPECT_TRUE(m_sim.FramesWithCode(kWriteBlock).empty()) << "written before the answer";
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));

    const std::vector<Bytes> expected = ExpectedWrites(source);
    ASSERT_TRUE(m_sim.WaitForFrame(kWriteBlock, 15000, expected.size()));
    std::vector<Bytes> writes;
    for (const SimFrame& f : m_sim.FramesWithCode(kWriteBlock)) writes.push_back(f.bytes);
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Hex(writes[i]), Hex(expected[i])) << "write " << i;
    const Block now = m_sim.Settings();
    EXPECT_EQ(Hex(Bytes(now.begin(), now.end())), Hex(Bytes(source.begin(), source.end())));

    // The page shows what was written.
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.SpinPosition(IDC_SPIN_SYSTEMID) == 42; }, 3000));
    EXPECT_EQ(m_app.CheckState(IDC_CHECK_CHSW_LOCK), BST_CHECKED);
    EXPECT_EQ(Status(), Filled(Lang(L"IDS_MSG_SETTINGS_LOADED"), {path.substr(path.rfind(L'\\') + 1)}));
}

TEST_F(SettingsBackupEndToEnd, FileOfAnotherModelIsRefusedWithAMessage)
{
    StartApp();
    ConnectFully();
    const std::wstring path = File(L".json");
    WriteText(path, R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FO", "modelCode": 52,
                       "firmware": "2.5.6.1", "settings": {"systemId": 9}})");
    ExpectRefused(path, L"IDS_MSG_SETTINGS_OTHER_MODEL", {L"SIM-8CH-FO", L"SIM-8CH-FODN"});
}

TEST_F(SettingsBackupEndToEnd, BrokenFilesAreRefusedWithAMessage)
{
    StartApp();
    ConnectFully();
    const struct {
        const wchar_t* name;
        const char* text;
    } cases[] = {
        {L"-not-json.json", "{\"format\": \"tavro-cli-backup\", \"settings\": {"},
        {L"-out-of-range.json", R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FODN",
                                    "modelCode": 56, "settings": {"systemId": 251}})"},
        {L"-no-model.json", R"({"format": "tavro-cli-backup", "version": 1, "settings": {"systemId": 9}})"},
        {L"-empty.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring path = File(c.name);
        WriteText(path, c.text);
        ExpectRefused(path, L"IDS_MSG_SETTINGS_FILE_BROKEN", {path});
    }
    EXPECT_EQ(m_app.SpinPosition(IDC_SPIN_SYSTEMID), 1);
}

TEST_F(SettingsBackupEndToEnd, LoadCutOffPartWayTellsWhatWasAcknowledgedWhatIsUnknownAndWhatWasNotSent)
{
    // The file's 32 settings go out in 29 writes: 27 of one byte, the network area (4 settings),
    // the channel switch lock.
    const struct {
        const char* name;
        int acknowledged; // writes the controller answers before it falls silent
        bool unplug;      // the adapter is unplugged while the next write waits for its answer
        size_t settingsAcknowledged, unknown, notSent;
    } cases[] = {
        {"silent after 3 writes", 3, false, 3, 1, 28},
        {"silent after 27 writes, the network write unknown", 27, false, 27, 4, 1},
        {"unplugged after 5 writes", 5, true, 5, 1, 26},
    };
    StartApp();
    const std::wstring path = SavedChangedSettings();
    const Block source = ChangedSettings();
    const std::vector<Bytes> expected = ExpectedWrites(source);
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            if (!HasNode()) {
                ASSERT_TRUE(RestoreNode());
            }
            m_sim.SetFaults(SimFaultOptions());
            m_sim.SetSettings(CControllerModel::DefaultSettings());
            ConnectFully();
        }
        first = false;
        m_sim.ClearRecords();
        SimFaultOptions faults;
        faults.writesBeforeSilence = c.acknowledged;
        m_sim.SetFaults(faults);
        LoadConfirmed(path);
        const size_t sent = static_cast<size_t>(c.acknowledged) + 1;
        if (c.unplug) {
            ASSERT_TRUE(m_sim.WaitForFrame(kWriteBlock, 15000, sent));
            RemoveNode();
            CPortDeviceNode::BroadcastDeviceChange();
        }

        HWND box = m_app.FindMessageBox(15000);
        ASSERT_NE(box, nullptr) << "no message; status: " << Narrow(Status());
        const std::vector<size_t> counts = {c.settingsAcknowledged, 32, c.unknown, c.notSent};
        ExpectBox(box, L"IDS_MSG_SETTINGS_LOAD_CUT", {path}, counts);
        const std::wstring cut = Filled(Lang(L"IDS_MSG_SETTINGS_LOAD_CUT_STATUS"), {}, counts);
        EXPECT_EQ(Status(), cut);
        EXPECT_EQ(Status().find(Filled(Lang(L"IDS_MSG_SETTINGS_LOADED"), {LeafOf(path)})), std::wstring::npos);
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));

        // Exactly the acknowledged writes and the one in flight reached the controller.
        std::vector<Bytes> writes;
        for (const SimFrame& f : m_sim.FramesWithCode(kWriteBlock)) writes.push_back(f.bytes);
        ASSERT_EQ(writes.size(), sent);
        for (size_t i = 0; i < sent; ++i) EXPECT_EQ(Hex(writes[i]), Hex(expected[i])) << "write " << i;
        // The form is disconnected, and the status line keeps what became of the load.
        EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
        EXPECT_FALSE(m_app.IsEnabled(IDC_EDIT_SYSTEMID));
        EXPECT_EQ(Status(), cut);
    }
}

TEST_F(SettingsBackupEndToEnd, SettingsTheControllerDoesNotOfferAreNamedAndLeftOut)
{
    m_sim.SetFirmwareVersion(2, 5, 6, 0); // manual control comes with 2.5.6.1
    StartApp();
    ConnectFully();
    const std::wstring path = File(L".json");
    WriteText(path, R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FODN", "modelCode": 56,
                       "settings": {"systemId": 9, "channels": [{"channel": 1, "manual": true},
                                                                {"channel": 2, "manual": true}]}})");
    m_sim.ClearRecords();
    Choose(IDM_SETTINGS_LOAD, path);
    HWND box = m_app.FindMessageBox(5000);
    ASSERT_NE(box, nullptr) << "no confirmation";
    const std::wstring skipped = L"channel 1 manual control, channel 2 manual control: manual control needs "
                                 L"firmware 2.5.6.1 or later; this power sequencer runs 2.5.6.0: upgrade its "
                                 L"firmware first";
    ExpectBox(box, L"IDS_MSG_SETTINGS_LOAD_SKIPPING", {L"SIM-8CH-FODN", path, skipped}, {2});
    EXPECT_TRUE(m_sim.FramesWithCode(kWriteBlock).empty()) << "written before the answer";
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));

    const std::wstring loaded = Filled(Lang(L"IDS_MSG_SETTINGS_LOADED_SKIPPED"), {LeafOf(path)}, {2});
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Status() == loaded; }, 10000)) << Narrow(Status());
    Block written = CControllerModel::DefaultSettings();
    written[17] = 9;
    std::vector<Bytes> writes;
    for (const SimFrame& f : m_sim.FramesWithCode(kWriteBlock)) writes.push_back(f.bytes);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Hex(writes[0]), Hex(WriteFrame(17, written, 1)));
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.SpinPosition(IDC_SPIN_SYSTEMID) == 9; }, 3000));
}

TEST_F(SettingsBackupEndToEnd, FileOfWhichTheControllerOffersNothingIsRefusedWithoutAQuestion)
{
    m_sim.SetFirmwareVersion(2, 5, 6, 0);
    StartApp();
    ConnectFully();
    const std::wstring path = File(L".json");
    WriteText(path, R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FODN", "modelCode": 56,
                       "settings": {"channels": [{"channel": 4, "manual": true}]}})");
    m_sim.ClearRecords();
    Choose(IDM_SETTINGS_LOAD, path);
    HWND box = m_app.FindMessageBox(5000);
    ASSERT_NE(box, nullptr) << "no message";
    ExpectBox(box, L"IDS_MSG_SETTINGS_NONE_OFFERED",
              {L"SIM-8CH-FODN", path,
               L"channel 4 manual control: manual control needs firmware 2.5.6.1 or later; this power sequencer "
               L"runs 2.5.6.0: upgrade its firmware first"},
              {});
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    SendMarkerRequest();
    // No question followed: a message box would keep the main window disabled.
    EXPECT_TRUE(IsWindowEnabled(m_app.MainWindow()));
    EXPECT_TRUE(m_sim.FramesWithCode(kWriteBlock).empty());
    EXPECT_EQ(Status().find(Filled(Lang(L"IDS_MSG_SETTINGS_LOADED"), {LeafOf(path)})), std::wstring::npos);
}

TEST_F(SettingsBackupEndToEnd, CommandsAreGreyWhileNoControllerIsConnected)
{
    StartApp();
    bool save = true, load = true;
    ASSERT_TRUE(MenuItemsEnabled(save, load));
    EXPECT_FALSE(save);
    EXPECT_FALSE(load);
    // A command that arrives anyway opens nothing.
    ASSERT_TRUE(m_app.Post(WM_SYSCOMMAND, IDM_SETTINGS_LOAD, 0));
    EXPECT_EQ(m_app.FindMessageBox(1500), nullptr);

    ConnectFully();
    ASSERT_TRUE(MenuItemsEnabled(save, load));
    EXPECT_TRUE(save);
    EXPECT_TRUE(load);
    Disconnect();
    ASSERT_TRUE(MenuItemsEnabled(save, load));
    EXPECT_FALSE(save);
    EXPECT_FALSE(load);
}

} // namespace
