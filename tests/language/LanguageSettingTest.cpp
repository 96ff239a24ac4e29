// The stored language choice in HKEY_LOCAL_MACHINE\SOFTWARE\Harlun Electronics\TavroUtility,
// on Wine's registry. The key is put back as it was after each test.
#include "app/LanguageSetting.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const wchar_t kCompanyKey[] = L"SOFTWARE\\Harlun Electronics";

bool KeyPresent(const wchar_t* path)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

class LanguageSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bCompanyExisted = KeyPresent(kCompanyKey);
        m_bKeyExisted = KeyPresent(kLanguageRegistryKey);
        m_bValueExisted = ReadRaw(m_strSavedValue, m_dwSavedType);
    }

    void TearDown() override
    {
        if (!m_bKeyExisted) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey);
            if (!m_bCompanyExisted)
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, kCompanyKey);
            return;
        }
        CreateKey();
        HKEY h = Open();
        if (m_bValueExisted)
            RegSetValueExW(h, kLanguageRegistryValue, 0, m_dwSavedType,
                           reinterpret_cast<const BYTE*>(m_strSavedValue.data()),
                           static_cast<DWORD>(m_strSavedValue.size()));
        else
            RegDeleteValueW(h, kLanguageRegistryValue);
        RegCloseKey(h);
    }

    static void CreateKey()
    {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &h, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }

    static HKEY Open()
    {
        HKEY h = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLanguageRegistryKey, 0, KEY_ALL_ACCESS, &h);
        return h;
    }

    // The raw bytes of the stored value.
    static bool ReadRaw(std::string& bytes, DWORD& type)
    {
        HKEY h = Open();
        if (!h)
            return false;
        DWORD size = 0;
        bool ok = RegQueryValueExW(h, kLanguageRegistryValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            bytes.assign(size, '\0');
            ok = RegQueryValueExW(h, kLanguageRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]),
                                  &size) == ERROR_SUCCESS;
        }
        RegCloseKey(h);
        return ok;
    }

    static void Store(const wchar_t* text, DWORD bytes)
    {
        CreateKey();
        HKEY h = Open();
        ASSERT_NE(h, nullptr);
        RegSetValueExW(h, kLanguageRegistryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
        RegCloseKey(h);
    }

    bool m_bCompanyExisted = false;
    bool m_bKeyExisted = false;
    bool m_bValueExisted = false;
    std::string m_strSavedValue;
    DWORD m_dwSavedType = 0;
};

} // namespace

TEST_F(LanguageSettingTest, MissingKeyGivesKoreanAndSavingDoesNotCreateIt)
{
    if (m_bKeyExisted)
        GTEST_SKIP() << "the program's key exists in this prefix";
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

TEST_F(LanguageSettingTest, StoredNameIsReturnedAsStored)
{
    Store(L"korean", 14);
    EXPECT_EQ(LoadLanguageSetting(), L"korean");
    Store(L"x.y", 8);
    EXPECT_EQ(LoadLanguageSetting(), L"x.y");
}

TEST_F(LanguageSettingTest, EmptyOrMissingValueGivesKorean)
{
    CreateKey();
    {
        HKEY h = Open();
        RegDeleteValueW(h, kLanguageRegistryValue);
        RegCloseKey(h);
    }
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    Store(L"", 2);
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
    Store(L"", 0);
    EXPECT_EQ(LoadLanguageSetting(), L"Korean");
}

TEST(LanguageFileNames, PathsAndNames)
{
    EXPECT_EQ(LanguageFilePath(L"C:\\Program\\Tavro", L"English"), L"C:\\Program\\Tavro\\language\\utility\\English.ini");
    EXPECT_EQ(LanguageSearchPattern(L"C:\\Tavro"), L"C:\\Tavro\\language\\utility\\*.ini");
    EXPECT_EQ(LanguageNameFromFileName(L"Korean.ini"), L"Korean");
    EXPECT_EQ(LanguageNameFromFileName(L"x.y.ini"), L"x.y");
    EXPECT_EQ(LanguageNameFromFileName(L"noext"), L"noext");
}
