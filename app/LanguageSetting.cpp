#include "app/LanguageSetting.h"

#include "base/ProductNames.h"
#include "registry/RegistryFunc.h"

#include <windows.h>

const wchar_t kLanguageRegistryKey[] = TAVRO_PRODUCT_KEY;
const wchar_t kLanguageRegistryValue[] = L"Language";
const wchar_t kDefaultLanguage[] = L"Korean";

// The installer lets the Users group query and set values of this one key, and nothing
// more; each open asks for exactly the right it uses, so that it works for a standard user.
constexpr REGSAM kLanguageReadAccess = KEY_QUERY_VALUE;
constexpr REGSAM kLanguageWriteAccess = KEY_SET_VALUE;

std::wstring LoadLanguageSetting()
{
    std::wstring name;
    CRegistryFunc reg(HKEY_LOCAL_MACHINE, TRUE, kLanguageReadAccess);
    if (reg.OpenKey(kLanguageRegistryKey)) reg.ReadString(kLanguageRegistryValue, name);
    reg.CloseKey();
    return name.empty() ? std::wstring(kDefaultLanguage) : name;
}

void SaveLanguageSetting(const std::wstring& name)
{
    CRegistryFunc reg(HKEY_LOCAL_MACHINE, FALSE, kLanguageWriteAccess);
    if (reg.OpenKey(kLanguageRegistryKey)) {
        reg.WriteString(kLanguageRegistryValue, name);
        reg.FlushKey();
    }
    reg.CloseKey();
}

std::wstring LanguageFilePath(const std::wstring& moduleFolder, const std::wstring& name)
{
    return moduleFolder + L"\\language\\utility\\" + name + L".ini";
}

std::wstring LanguageSearchPattern(const std::wstring& moduleFolder)
{
    return moduleFolder + L"\\language\\utility\\*.ini";
}

std::wstring LanguageNameFromFileName(const std::wstring& fileName)
{
    const size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}
