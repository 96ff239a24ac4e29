// The firmware page on its own, in a test window: the file display and the enable table,
// driven through the page's own operations. No port object exists here, so nothing is written
// anywhere; the upload's rules are the engine's (tests/firmware), the upload over a real line
// is covered end to end (UpdateEndToEndTest.cpp).
#include "update/TabPageUPDATE.h"
#include "text/LangText.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"
#include "firmware/AtmegaFw.h"
#include "tests/support/HostWindow.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// The model code that Identify gives the controller. An image is accepted when its last byte
// equals the controller's code.
constexpr uint8_t kModel = 0x38;

// Builds an image file: per block a two-byte length, high byte first, then that many bytes holding
// the block's number, and one trailer byte at the very end. 128 blocks of 256 bytes make 128 * 258
// = 33024 bytes plus the trailer. LoadImageFile returns the length without the trailer.
Bytes Image(size_t blocks, size_t payload, uint8_t trailer)
{
    Bytes image;
    for (size_t b = 0; b < blocks; ++b) {
        image.push_back(uint8_t(payload >> 8));
        image.push_back(uint8_t(payload & 0xFF));
        image.insert(image.end(), payload, uint8_t(b));
    }
    image.push_back(trailer);
    return image;
}

// Turns a Unix path into the one a Win32 call needs under Wine, where Z: is the Unix root:
// "/tmp/a" becomes "Z:\tmp\a". Characters are widened one by one, so it suits plain ASCII paths.
std::wstring DosPath(const char* unixPath)
{
    std::wstring p = L"Z:";
    for (const char* c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : wchar_t(*c);
    return p;
}

// Creates the page anew for each test inside a host window shared by the suite. The engine, the
// controller identity and the language file are globals that outlive a test, so the tear-down
// steps put them back.
class TabPageUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        s_host.Create(L"page test", WS_POPUP | WS_VISIBLE, 0, 0, 900, 500);
        char source[1024] = "";
        // If the variable is not set, the language file stays unset, and SetUp stops every test
        // with a message that names the variable.
        if (GetEnvironmentVariableA("TAVRO_SOURCE_DIR", source, sizeof source))
            g_strLangFile = DosPath((std::string(source) + "/language/utility/English.ini").c_str());
    }
    static void TearDownTestSuite()
    {
        s_host.Destroy();
        g_strLangFile.clear();
    }
    void SetUp() override
    {
        ASSERT_NE(s_host.Handle(), nullptr);
        ASSERT_FALSE(LangText(L"IDC_PROGRESS_FWPROC1").empty()) << "language file not found (TAVRO_SOURCE_DIR)";
        ASSERT_TRUE(m_page.Create(IDD_PAGEUPDATE, s_host.Handle()));
        m_page.Enable(true);
        ShowWindow(m_page, SW_SHOW);
        CHostWindow::Pump();
    }
    void TearDown() override
    {
        // The page goes first, so that it no longer exists while the globals it shows are being
        // reset.
        m_page.Destroy();
        g_AtmegaFw.Reset();
        InterlockedExchange(&g_ZEFOFunc.m_bConnected, 0);
        // A zeroed identity has model code 0, which is why tests that do not call Identify use
        // images with a 0x00 trailer.
        memset(&g_ZEFOFunc.m_identity, 0, sizeof g_ZEFOFunc.m_identity);
        for (const std::wstring& f : m_files) DeleteFileW(f.c_str());
        CHostWindow::Pump();
    }

    std::wstring File(const Bytes& content)
    {
        wchar_t folder[MAX_PATH];
        wchar_t name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // With 0 as the number, Windows picks an unused name and creates the file, which is then
        // opened again and filled. The name is noted so that TearDown can delete it; empty content
        // leaves an empty file.
        GetTempFileNameW(folder, L"pg", 0, name);
        HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (!content.empty()) WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(h);
        m_files.emplace_back(name);
        return name;
    }

    // A controller with this model code and firmware is identified (no port object).
    static void Identify(const char* name, uint8_t code, std::initializer_list<uint8_t> version)
    {
        ControllerIdentityFrame& f = g_ZEFOFunc.m_identity;
        memset(&f, 0, sizeof f);
        f.start = 0xF1;
        f.address = 0x41;
        f.code = 0x46;
        // At most 18 characters are copied, so byte 18 keeps the zero from the memset and ends the
        // name. Byte 19 of the same array carries the model code.
        strncpy(reinterpret_cast<char*>(f.identity.modelName), name, 18);
        f.identity.modelName[19] = code;
        // The list is copied without a length check, so it must fit firmwareVersion; the callers
        // pass four numbers.
        std::copy(version.begin(), version.end(), f.identity.firmwareVersion);
    }

    bool Enabled(int id) const { return IsWindowEnabled(m_page.GetItem(id)) != FALSE; }
    std::wstring Path() const { return m_page.GetItemText(IDC_FIRMWARE_EDIT_PATH); }

    static CHostWindow s_host;
    CTabPageUPDATE m_page;
    std::vector<std::wstring> m_files;
};

CHostWindow TabPageUpdateTest::s_host;

TEST_F(TabPageUpdateTest, StartsInTheStateForNoValidFile)
{
    EXPECT_EQ(m_page.m_bUploading, 0);
    EXPECT_TRUE(Path().empty());
    EXPECT_TRUE(m_page.GetItemText(IDC_FIRMWARE_STATIC_INFO2).empty()) << "no controller";
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_FALSE(Enabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_TRUE(m_page.m_wndProgress.m_strText.empty());
    // The bar must be attached to the page's own control, or later texts and positions would go
    // nowhere.
    EXPECT_NE(m_page.m_wndProgress.m_hWnd, nullptr) << "the bar is bound to its control";
    EXPECT_EQ(m_page.m_wndProgress.m_hWnd, m_page.GetItem(IDC_PROGRESS_FWPROC));
}

TEST_F(TabPageUpdateTest, ValidFileSetsRangeReadyTextPathAndEnablesUpgrade)
{
    Identify("SIM", kModel, {1, 2, 3, 4});
    const std::wstring path = File(Image(128, 256, kModel)); // 33024-byte stream
    EXPECT_EQ(m_page.LoadImageFile(path), 33024u);
    EXPECT_EQ(m_page.m_wndProgress.m_nLower, 0);
    // One step of the bar stands for 100 bytes: 33024 / 100 = 330 in whole numbers.
    EXPECT_EQ(m_page.m_wndProgress.m_nUpper, 330);
    EXPECT_EQ(m_page.m_wndProgress.m_nPos, 0);
    EXPECT_EQ(m_page.m_wndProgress.m_strText, LangText(L"IDC_PROGRESS_FWPROC1"));
    EXPECT_EQ(Path(), path);
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_START));
}

TEST_F(TabPageUpdateTest, InvalidFileClearsPathAndTextKeepsTheRangeAndDisablesUpgrade)
{
    Identify("SIM", kModel, {1, 2, 3, 4});
    ASSERT_EQ(m_page.LoadImageFile(File(Image(10, 256, kModel))), 2580u);
    // The trailer is one higher than the controller's model code, so the image is refused and 0
    // returned.
    EXPECT_EQ(m_page.LoadImageFile(File(Image(10, 256, kModel + 1))), 0u);
    EXPECT_TRUE(Path().empty());
    EXPECT_TRUE(m_page.m_wndProgress.m_strText.empty());
    // 2580 / 100 = 25, still from the first file.
    EXPECT_EQ(m_page.m_wndProgress.m_nUpper, 25) << "the range is left as it was";
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_FALSE(Enabled(IDC_FIRMWARE_BUTTON_START));
    // The earlier valid image is dropped too, so after a refused file there is nothing left to
    // upload.
    EXPECT_EQ(g_AtmegaFw.m_pData, nullptr);
}

TEST_F(TabPageUpdateTest, ValidImageWithEmptyStreamReturnsZeroButShowsAsValid)
{
    // The single byte is the trailer, so the stream is empty yet valid. A return value of 0
    // therefore does not prove a refusal; the path and the Start button tell the two cases apart.
    const std::wstring path = File(Bytes{0x00}); // no controller: model code 0
    EXPECT_EQ(m_page.LoadImageFile(path), 0u);
    EXPECT_EQ(Path(), path);
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_START));
}

TEST_F(TabPageUpdateTest, EndUploadWhileFlaggedConnectedWithoutPortObjectLocksThePage)
{
    Identify("SIM", kModel, {1, 2, 3, 4});
    // Two blocks of 2 + 16 bytes give a stream of 36.
    ASSERT_GT(m_page.LoadImageFile(File(Image(2, 16, kModel))), 0u);
    InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1);
    ASSERT_EQ(g_ZEFOFunc.m_pComm, nullptr);
    // A valid image is loaded, yet all three controls end up disabled: the connection state
    // outweighs the file here.
    m_page.EndUpload();
    EXPECT_FALSE(Enabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_FALSE(Enabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_FALSE(Enabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_EQ(m_page.m_wndProgress.m_strText, LangText(L"IDC_PROGRESS_FWPROC3"));
}

TEST_F(TabPageUpdateTest, UpgradeWithoutPortObjectDoesNotStart)
{
    const std::wstring path = File(Image(2, 16, 0x00));
    ASSERT_EQ(m_page.LoadImageFile(path), 36u);
    // Returns without entering the upload state, and the loaded file stays ready for another try.
    m_page.OnUpgrade();
    EXPECT_EQ(m_page.m_bUploading, 0);
    EXPECT_EQ(Path(), path);
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_TRUE(Enabled(IDC_FIRMWARE_BUTTON_BROWSE));
}

TEST_F(TabPageUpdateTest, ReplyAfterTheEndChangesNothing)
{
    ASSERT_GT(m_page.LoadImageFile(File(Image(3, 16, 0x00))), 0u);
    // No upload is running, so the reply must not advance the engine to the first block; its block
    // length stays 0.
    m_page.OnBootReply(0x11);
    EXPECT_EQ(g_AtmegaFw.m_nBlockLength, 0u) << "the cursor did not move";
    EXPECT_EQ(m_page.m_bUploading, 0);
}

TEST_F(TabPageUpdateTest, InfoLineFollowsThePatternWithTheIdentity)
{
    // The first two version numbers are printed as they are; the third and fourth are padded with
    // a space to two places, with nothing between them. So 6 and 1 give " 6 1", while 99 and 10
    // run together as "9910".
    struct Case {
        uint8_t version[4];
        const wchar_t* shown;
    } cases[] = {
        {{1, 2, 25, 8}, L"ZE-FO.R3  V1.2.25 8"},
        {{2, 5, 6, 1}, L"ZE-FO.R3  V2.5. 6 1"},
        {{255, 0, 99, 10}, L"ZE-FO.R3  V255.0.9910"},
    };
    for (const Case& c : cases) {
        Identify("ZE-FO.R3", kModel, {c.version[0], c.version[1], c.version[2], c.version[3]});
        InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1);
        // The info line is rebuilt here; changing the globals alone does not alter the page.
        m_page.ApplyLanguage();
        EXPECT_EQ(m_page.GetItemText(IDC_FIRMWARE_STATIC_INFO2), c.shown);
    }
    // The identity is still filled in, so it is the connection flag that empties the line.
    InterlockedExchange(&g_ZEFOFunc.m_bConnected, 0);
    m_page.ApplyLanguage();
    EXPECT_TRUE(m_page.GetItemText(IDC_FIRMWARE_STATIC_INFO2).empty());
}

TEST_F(TabPageUpdateTest, ModelNameIsShownAsTextNeverAsAPattern)
{
    // If the name were used as a format string, its conversions would consume arguments that do
    // not exist. It has to come out character for character.
    Identify("%s%n%d%x", kModel, {1, 2, 3, 4});
    InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1);
    m_page.ApplyLanguage();
    EXPECT_EQ(m_page.GetItemText(IDC_FIRMWARE_STATIC_INFO2), L"%s%n%d%x  V1.2. 3 4");
}

TEST_F(TabPageUpdateTest, ApplyLanguageSetsEveryTextOfThePage)
{
    const struct {
        int id;
        const wchar_t* key;
    } items[] = {
        {IDC_PAGEUPDATE_HEADER, L"IDC_PAGEUPDATE_HEADER"},
        {IDC_FIRMWARE_STATIC_INFO1, L"IDC_FIRMWARE_STATIC_INFO1"},
        {IDC_FIRMWARE_STATIC_UPDATE1, L"IDC_FIRMWARE_STATIC_UPDATE1"},
        {IDC_FIRMWARE_STATIC_UPDATE2, L"IDC_FIRMWARE_STATIC_UPDATE2"},
        {IDC_FIRMWARE_STATIC_UPDATE3, L"IDC_FIRMWARE_STATIC_UPDATE3"},
        {IDC_FIRMWARE_BUTTON_BROWSE, L"IDC_FIRMWARE_BUTTON_BROWSE"},
        {IDC_FIRMWARE_BUTTON_START, L"IDC_FIRMWARE_BUTTON_START"},
    };
    m_page.ApplyLanguage();
    // The expected texts are read from the same language file, so rewording an entry there does
    // not break this test.
    for (const auto& item : items) EXPECT_EQ(m_page.GetItemText(item.id), LangText(item.key));
}

} // namespace
