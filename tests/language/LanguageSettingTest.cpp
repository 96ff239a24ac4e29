// The stored language choice in HKEY_LOCAL_MACHINE\SOFTWARE\Harlun Electronics\TavroUtility,
// on Wine's registry. The key is put back as it was after each test.
#include "app/LanguageSetting.h"
#include "base/ScopedLocalMem.h"
#include "base/ScopedRegKey.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>

namespace {

// Tests loading and saving of the language name against the real registry, so each test works on
// machine-wide state. The fixture notes in SetUp what was there and restores it in TearDown; in
// between, the helpers create the key, store raw bytes and read them back without the functions
// under test. CRestrictedKeyDacl narrows the rights on the key for a scope, and must be gone
// before a helper opens the key again, because Open asks for full access.
const wchar_t kCompanyKey[] = L"SOFTWARE\\Harlun Electronics";

// Any failure to open counts as absent, a refused access included.
bool KeyPresent(const wchar_t* path)
{
    CScopedRegKey h;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, h.Receive()) == ERROR_SUCCESS;
}

class LanguageSettingTest : public ::testing::Test {
protected:
    // Runs before the test changes anything. The company key is noted separately from the
    // program's key, because TearDown may remove it only if the test brought it into being.
    void SetUp() override
    {
        m_bCompanyExisted = KeyPresent(kCompanyKey);
        m_bKeyExisted = KeyPresent(kLanguageRegistryKey);
        m_bValueExisted = ReadRaw(m_strSavedValue, m_dwSavedType);
    }

    // If the key was absent, it is deleted with everything below it, and the parent too if that
    // was absent. Otherwise the old value goes back with its type and exact bytes, or is deleted
    // if there was none.
    void TearDown() override
    {
        if (!m_bKeyExisted) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey);
            if (!m_bCompanyExisted) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kCompanyKey);
            return;
        }
        // Makes sure there is a key to write to; an existing key is opened and keeps its values.
        CreateKey();
        CScopedRegKey h = Open();
        if (m_bValueExisted)
            RegSetValueExW(h, kLanguageRegistryValue, 0, m_dwSavedType,
                           reinterpret_cast<const BYTE*>(m_strSavedValue.data()),
                           static_cast<DWORD>(m_strSavedValue.size()));
        else
            RegDeleteValueW(h, kLanguageRegistryValue);
    }

    // Creates missing parent keys as well. ASSERT_EQ returns only from this function, so a failure
    // here is recorded but does not stop the calling test.
    static void CreateKey()
    {
        CScopedRegKey h;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  h.Receive(), nullptr),
                  ERROR_SUCCESS);
    }

    // Gives an empty handle on failure, which callers can test, as ReadRaw does.
    static CScopedRegKey Open()
    {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
            h = nullptr;
        return CScopedRegKey(h);
    }

    // The raw bytes of the stored value.
    static bool ReadRaw(std::string& bytes, DWORD& type)
    {
        CScopedRegKey h = Open();
        if (!h) return false;
        // Asks for the size first and then reads that many bytes. The terminator is included if it
        // was stored, so tests can see whether it is there.
        DWORD size = 0;
        bool ok = RegQueryValueExW(h, kLanguageRegistryValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            bytes.assign(size, '\0');
            ok = RegQueryValueExW(h, kLanguageRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]),
                                  &size) == ERROR_SUCCESS;
        }
        return ok;
    }

    // The length is in bytes and is stored as given: "English" with its terminator is 8 characters
    // of 2 bytes, so 16. A smaller number leaves out the terminator.
    static void Store(const wchar_t* text, DWORD bytes)
    {
        CreateKey();
        CScopedRegKey h = Open();
        ASSERT_NE(h, nullptr);
        RegSetValueExW(h, kLanguageRegistryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    }

    bool m_bCompanyExisted = false;
    bool m_bKeyExisted = false;
    bool m_bValueExisted = false;
    std::string m_strSavedValue;
    DWORD m_dwSavedType = 0;
};

// For the length of a test, the key's DACL allows Everyone only the given rights, as the
// installer leaves it for the Users group (and to read and change the DACL, so that it can be
// put back). Wine checks every open against it, as Windows does for a standard user.
class CRestrictedKeyDacl {
public:
    // Each step returns early on failure with m_bSet still false, so a test must check IsSet()
    // before it relies on the restriction.
    explicit CRestrictedKeyDacl(DWORD allowed)
    {
        // This handle is opened before the restriction and stays open, so the destructor can put
        // the old list back through it.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, READ_CONTROL | WRITE_DAC, m_hKey.Receive()) !=
            ERROR_SUCCESS)
            return;
        if (GetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &m_pOldDacl, nullptr,
                            m_pOldDescriptor.Receive()) != ERROR_SUCCESS)
            return;
        BYTE everyone[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof everyone;
        if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return;
        EXPLICIT_ACCESS_W access = {};
        access.grfAccessPermissions = allowed | READ_CONTROL | WRITE_DAC;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        BuildTrusteeWithSidW(&access.Trustee, everyone);
        CScopedLocalMem<PACL> dacl;
        // With no old list to merge into, the new one holds this single entry, and nobody has
        // other rights through it.
        if (SetEntriesInAclW(1, &access, nullptr, dacl.Receive()) != ERROR_SUCCESS) return;
        // The protected flag keeps entries of the parent key from being inherited; they would add
        // rights beyond the given ones.
        m_bSet =
            SetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }
    // Runs before the members are destroyed, so the key handle is still open and the old list,
    // which lies inside the descriptor, is still valid. The unprotected flag lets the key inherit
    // again.
    ~CRestrictedKeyDacl()
    {
        if (m_bSet)
            SetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, m_pOldDacl, nullptr);
    }
    bool IsSet() const { return m_bSet; }

private:
    CScopedRegKey m_hKey;
    PACL m_pOldDacl = nullptr; // inside m_pOldDescriptor
    CScopedLocalMem<PSECURITY_DESCRIPTOR> m_pOldDescriptor;
    bool m_bSet = false;
};

} // namespace

// The installer grants the Users group exactly the rights to query and set values of the key:
// loading and saving need no more than that.
TEST_F(LanguageSettingTest, LoadAndSaveNeedOnlyTheRightsToQueryAndSetValues)
{
    Store(L"English", 16);
    {
        CRestrictedKeyDacl restricted(KEY_QUERY_VALUE | KEY_SET_VALUE);
        ASSERT_TRUE(restricted.IsSet());
        CScopedRegKey h;
        // Proves that the restriction works: if full access were still granted, the checks below
        // would show nothing about the rights needed.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, KEY_ALL_ACCESS, h.Receive()),
                  ERROR_ACCESS_DENIED)
            << "the key's DACL is not applied";
        EXPECT_EQ(LoadLanguageSetting(), L"English");
        SaveLanguageSetting(L"Korean");
        EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    }
    std::string raw;
    DWORD type = 0;
    ASSERT_TRUE(ReadRaw(raw, type));
    // Six letters and the terminator at 2 bytes each make 14 bytes. The explicit length is needed
    // because the text contains zero bytes.
    EXPECT_EQ(raw, std::string("K\0o\0r\0e\0a\0n\0\0\0", 14));
}

// Each of the two needs its own right, and only that one.
TEST_F(LanguageSettingTest, ReadingWithoutTheQueryRightGivesKoreanAndWritingWithoutTheSetRightStoresNothing)
{
    Store(L"English", 16);
    {
        // English is stored but cannot be read, so the default is returned. The saved "x" cannot
        // be checked in this scope; the next one reads it.
        CRestrictedKeyDacl setOnly(KEY_SET_VALUE);
        ASSERT_TRUE(setOnly.IsSet());
        EXPECT_EQ(LoadLanguageSetting(), L"Korean");
        SaveLanguageSetting(L"x");
    }
    {
        CRestrictedKeyDacl queryOnly(KEY_QUERY_VALUE);
        ASSERT_TRUE(queryOnly.IsSet());
        // Shows that the save without the query right did reach the registry. The save that
        // follows fails silently and leaves "x" in place.
        EXPECT_EQ(LoadLanguageSetting(), L"x");
        SaveLanguageSetting(L"Korean");
        EXPECT_EQ(LoadLanguageSetting(), L"x");
    }
}

TEST_F(LanguageSettingTest, MissingKeyGivesKoreanAndSavingDoesNotCreateIt)
{
    // The test needs a registry without the key and does not delete an existing one, so it is
    // skipped there.
    if (m_bKeyExisted) GTEST_SKIP() << "the program's key exists in this prefix";
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    SaveLanguageSetting(L"English");
    EXPECT_FALSE(KeyPresent(kLanguageRegistryKey));
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
}

TEST_F(LanguageSettingTest, SavedNameIsLoadedBackAsStringWithTerminator)
{
    CreateKey();
    SaveLanguageSetting(L"English");
    std::string raw;
    DWORD type = 0;
    ASSERT_TRUE(ReadRaw(raw, type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw, std::string("E\0n\0g\0l\0i\0s\0h\0\0\0", 16));
    EXPECT_EQ(LoadLanguageSetting(), L"English");
}

// The name is neither changed in case nor compared with the available languages; a caller has to
// expect a name without a matching file.
TEST_F(LanguageSettingTest, StoredNameIsReturnedAsStored)
{
    Store(L"korean", 14);
    EXPECT_EQ(LoadLanguageSetting(), L"korean");
    Store(L"x.y", 8);
    EXPECT_EQ(LoadLanguageSetting(), L"x.y");
}

// Covers three forms of nothing: no value, a value of just the terminator (2 bytes) and a value of
// 0 bytes.
TEST_F(LanguageSettingTest, EmptyOrMissingValueGivesKorean)
{
    CreateKey();
    {
        CScopedRegKey h = Open();
        RegDeleteValueW(h, kLanguageRegistryValue);
    }
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    Store(L"", 2);
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    Store(L"", 0);
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
}

TEST(LanguageFileNames, PathsAndNames)
{
    EXPECT_EQ(LanguageFilePath(L"C:\\Program\\Tavro", L"English"),
              L"C:\\Program\\Tavro\\language\\utility\\English.ini");
    EXPECT_EQ(LanguageSearchPattern(L"C:\\Tavro"), L"C:\\Tavro\\language\\utility\\*.ini");
    EXPECT_EQ(LanguageNameFromFileName(L"Korean.ini"), L"Korean");
    // Only the part from the last dot on is removed, and a name without a dot is returned whole.
    EXPECT_EQ(LanguageNameFromFileName(L"x.y.ini"), L"x.y");
    EXPECT_EQ(LanguageNameFromFileName(L"noext"), L"noext");
}
