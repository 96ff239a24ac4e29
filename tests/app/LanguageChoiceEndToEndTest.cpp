// The language list of the real program's main form: what it offers, what choosing a language
// changes and stores, and how the program starts without a stored choice or language files.
// The choice lives in HKEY_LOCAL_MACHINE, which every program of the prefix shares: each test
// puts the key and its value back as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ScopedFindHandle.h"
#include "base/ScopedRegKey.h"
#include "resources/Resource.h"
#include "tests/support/EndToEndRig.h"

namespace {

// Kept apart from the full path because creating the language key also creates this parent when it
// is missing, and clean-up must then remove both.
const wchar_t kCompanyKey[] = L"SOFTWARE\\Harlun Electronics";
const wchar_t kLanguageKey[] = L"SOFTWARE\\Harlun Electronics\\TavroUtility";
const wchar_t kLanguageValue[] = L"Language";

// Reports whether the key can be opened for reading, so a refused open counts as absent too. The
// handle closes with the scoped object.
bool KeyExists(const wchar_t* path)
{
    CScopedRegKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

bool ReadStored(std::wstring& value)
{
    wchar_t buf[256] = L"";
    DWORD size = sizeof buf;
    // RRF_RT_REG_SZ refuses values of other types and guarantees a terminated string. The size is
    // in bytes, 512 here, so text beyond 255 characters fails. On failure the caller's string
    // stays untouched.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kLanguageKey, kLanguageValue, RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
        return false;
    value = buf;
    return true;
}

// Opens the key but never creates it: without the key nothing is written and no error is reported,
// so a test needs CLanguageKeyForTest first.
void WriteStored(const std::wstring& value)
{
    CScopedRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageKey, 0, KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS) return;
    // The registry counts bytes including the terminator: "Korean" gives (6 + 1) * 2 = 14.
    RegSetValueExW(key, kLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Makes the language key exist for the test (as the installer does) and leaves the registry
// as it found it: the value put back, and keys it had to create removed again.
class CLanguageKeyForTest {
public:
    CLanguageKeyForTest()
    {
        // All three probes must run before the create call below, which would make both keys look
        // as if they had been there already.
        m_bHadCompany = KeyExists(kCompanyKey);
        m_bHadKey = KeyExists(kLanguageKey);
        m_bHadValue = m_bHadKey && ReadStored(m_strValue);
        CScopedRegKey key;
        // Creates missing parents as well, and merely opens a key that exists, leaving its values
        // alone.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLanguageKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                        nullptr);
    }
    ~CLanguageKeyForTest()
    {
        // Deleting the key takes the test's value with it. The child goes first because
        // RegDeleteKeyW refuses a key that still has subkeys.
        if (!m_bHadKey) {
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kLanguageKey);
            if (!m_bHadCompany) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kCompanyKey);
            return;
        }
        if (m_bHadValue) {
            WriteStored(m_strValue);
        } else {
            // The key was there without a value, so whatever the test or the program stored is
            // deleted and the key stays.
            CScopedRegKey key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageKey, 0, KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS)
                RegDeleteValueW(key, kLanguageValue);
        }
    }

private:
    bool m_bHadCompany = false;
    bool m_bHadKey = false;
    bool m_bHadValue = false;
    // Meaningful only while m_bHadValue is true.
    std::wstring m_strValue;
};

std::wstring LanguageFolder(const std::wstring& programFolder)
{
    return programFolder + L"\\language\\utility";
}

// Names come in the order the file system returns them, so a caller comparing order has to sort.
// No match gives an empty list.
std::vector<std::wstring> ShippedLanguages()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    CScopedFindHandle h(FindFirstFileW((LanguageFolder(CAppUnderTest::ProgramFolder()) + L"\\*.ini").c_str(), &data));
    if (!h.IsValid()) return names;
    do {
        std::wstring n = data.cFileName;
        // Cuts at the last dot: in "English.ini" it is at index 7, which leaves "English".
        names.push_back(n.substr(0, n.rfind(L'.')));
    } while (FindNextFileW(h, &data));
    return names;
}

// Takes the expected text from the same file the program ships with, so tests need no copy of the
// translations. A missing file, section or key yields an empty string.
std::wstring TextIn(const std::wstring& language, const wchar_t* key)
{
    std::wstring file = LanguageFolder(CAppUnderTest::ProgramFolder()) + L"\\" + language + L".ini";
    wchar_t buf[8192] = L"";
    GetPrivateProfileStringW(L"STRING", key, L"", buf, 8192, file.c_str());
    return buf;
}

class LanguageChoice : public ::testing::Test {
protected:
    // Runs after the test body has returned, early or not, and so after the body's local
    // CLanguageKeyForTest has restored the registry.
    void TearDown() override { CEndToEndRig::CloseProgram(m_app, L"failed-language-"); }

    std::wstring Selected()
    {
        int sel = m_app.ComboSelection(IDC_COMBO_LANGUAGE);
        // A negative index means nothing is selected and becomes an empty name.
        return sel < 0 ? std::wstring() : m_app.ComboItem(IDC_COMBO_LANGUAGE, sel);
    }

    // Picks a language in the list as the user does: the selection, then its notification.
    bool Choose(const std::wstring& name)
    {
        HWND list = m_app.Control(IDC_COMBO_LANGUAGE);
        for (int i = 0; list && i < m_app.ComboCount(IDC_COMBO_LANGUAGE); ++i) {
            if (m_app.ComboItem(IDC_COMBO_LANGUAGE, i) != name) continue;
            DWORD_PTR result = 0;
            // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so the notification has to
            // follow separately. The timeout keeps a hung program from blocking the test.
            SendMessageTimeoutW(list, CB_SETCURSEL, WPARAM(i), 0, SMTO_ABORTIFHUNG, 3000, &result);
            // Posted, not sent: true means only that the message was queued, so callers wait for
            // the form to change before checking anything.
            return PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COMBO_LANGUAGE, CBN_SELCHANGE),
                                reinterpret_cast<LPARAM>(list)) != 0;
        }
        return false;
    }

    // Samples buttons, tab labels and page headers. The tab labels are stored under the names of
    // the page dialogs.
    void ExpectFormTextsOf(const std::wstring& language)
    {
        EXPECT_EQ(m_app.Text(IDC_BUTTON_CONNECT), TextIn(language, L"IDC_BUTTON_CONNECT"));
        EXPECT_EQ(m_app.Text(IDC_BUTTON_FACTORYRESET), TextIn(language, L"IDC_BUTTON_FACTORYRESET"));
        EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 0), TextIn(language, L"IDD_PAGEDEF"));
        EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 1), TextIn(language, L"IDD_PAGEUPDATE"));
        EXPECT_EQ(m_app.Text(IDC_PAGEDEF_HEADER), TextIn(language, L"IDC_PAGEDEF_HEADER"));
        EXPECT_EQ(m_app.Text(IDC_PAGEUPDATE_HEADER), TextIn(language, L"IDC_PAGEUPDATE_HEADER"));
    }

    CAppUnderTest m_app;
};

} // namespace

TEST_F(LanguageChoice, ListOffersEveryLanguageFileSortedAndSelectsTheStoredOne)
{
    CLanguageKeyForTest key;
    // Written before the start so that the program finds it when it launches.
    WriteStored(L"english"); // any letter case names the file
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    std::vector<std::wstring> files = ShippedLanguages();
    // With fewer than two names the order check would prove nothing.
    ASSERT_GE(files.size(), 2u);
    std::vector<std::wstring> listed;
    for (int i = 0; i < m_app.ComboCount(IDC_COMBO_LANGUAGE); ++i)
        listed.push_back(m_app.ComboItem(IDC_COMBO_LANGUAGE, i));
    std::vector<std::wstring> sorted = files;
    // Ignores case: a plain comparison would put "Zulu" before "english", since 'Z' (90) is below
    // 'e' (101).
    std::sort(sorted.begin(), sorted.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(listed, sorted);
    // The list shows the file's spelling, not the stored lower-case one.
    EXPECT_EQ(Selected(), L"English");
    ExpectFormTextsOf(L"English");
}

TEST_F(LanguageChoice, ChosenLanguageIsAppliedAtOnceStoredAndComesBackAtTheNextStart)
{
    CLanguageKeyForTest key;
    // Starts from the other language so that the switch to English is a visible change.
    WriteStored(L"Korean");
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    ASSERT_EQ(Selected(), L"Korean");
    ExpectFormTextsOf(L"Korean");

    ASSERT_TRUE(Choose(L"English"));
    // The button's text serves as the sign that the posted notification has been handled.
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] { return m_app.Text(IDC_BUTTON_CONNECT) == TextIn(L"English", L"IDC_BUTTON_CONNECT"); }, 5000));
    ExpectFormTextsOf(L"English");
    std::wstring stored;
    ASSERT_TRUE(ReadStored(stored));
    EXPECT_EQ(stored, L"English");

    ASSERT_TRUE(m_app.Close());
    // A second object for the restart. TearDown handles only m_app, so this one is closed at the
    // end of the test.
    CAppUnderTest again;
    ASSERT_TRUE(again.Start()) << again.Error();
    int sel = again.ComboSelection(IDC_COMBO_LANGUAGE);
    ASSERT_GE(sel, 0);
    EXPECT_EQ(again.ComboItem(IDC_COMBO_LANGUAGE, sel), L"English");
    EXPECT_EQ(again.Text(IDC_BUTTON_CONNECT), TextIn(L"English", L"IDC_BUTTON_CONNECT"));
    EXPECT_EQ(again.TabLabel(IDC_TAB_MAIN, 1), TextIn(L"English", L"IDD_PAGEUPDATE"));
    again.Close();
}

TEST_F(LanguageChoice, WithoutTheKeyTheProgramStartsInKoreanAndStoresNothing)
{
    // CLanguageKeyForTest is not used here because it would create the key. An existing key is
    // left alone and the test skipped.
    if (KeyExists(kLanguageKey)) GTEST_SKIP() << "the language key exists in this prefix";
    ASSERT_TRUE(m_app.Start()) << m_app.Error();
    EXPECT_EQ(Selected(), L"Korean");
    ExpectFormTextsOf(L"Korean");
    ASSERT_TRUE(Choose(L"English"));
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] { return m_app.Text(IDC_BUTTON_CONNECT) == TextIn(L"English", L"IDC_BUTTON_CONNECT"); }, 5000));
    // Checked after the form has switched, so the choice has taken effect without being stored.
    EXPECT_FALSE(KeyExists(kLanguageKey)) << "the program never creates the key";
}

TEST_F(LanguageChoice, WithoutLanguageFilesTheTemplatesTextsShowAndTheTabLabelsAreEmpty)
{
    // A copy of the program alone, with an empty language folder.
    std::wstring folder = CAppUnderTest::ArtifactsFolder() + L"\\program-without-languages";
    // CreateDirectoryW makes one level per call, hence three calls from the top down. A folder
    // left by an earlier run makes a call fail harmlessly.
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\language").c_str(), nullptr);
    CreateDirectoryW((folder + L"\\language\\utility").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((CAppUnderTest::ProgramFolder() + L"\\TavroUtility.exe").c_str(),
                          (folder + L"\\TavroUtility.exe").c_str(), FALSE));
    ASSERT_TRUE(m_app.Start({}, 30000, folder)) << m_app.Error();
    EXPECT_EQ(m_app.ComboCount(IDC_COMBO_LANGUAGE), 0);
    EXPECT_EQ(m_app.ComboSelection(IDC_COMBO_LANGUAGE), -1);
    // Written out here because no language file exists to supply the expected text.
    EXPECT_EQ(m_app.Text(IDC_BUTTON_CONNECT), L"\uC5F0\uACB0/\uD574\uC81C");            // "연결/해제"
    EXPECT_EQ(m_app.Text(IDC_BUTTON_FACTORYRESET), L"\uACF5\uC7A5 \uCD08\uAE30\uD654"); // "공장 초기화"
    EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 0), L"");
    EXPECT_EQ(m_app.TabLabel(IDC_TAB_MAIN, 1), L"");
    // Looked-up texts are empty: the search starts with an empty status line.
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    // The target list is disabled while the search runs, so its state shows when the search has
    // begun and, after the second click, ended.
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_COMBO_TARGET); }, 3000));
    EXPECT_EQ(m_app.Text(IDC_STATIC_STATUS), L"");
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 5000);
    m_app.Close();
    // Comes after Close because Windows does not delete the file of a running program.
    DeleteFileW((folder + L"\\TavroUtility.exe").c_str());
}
