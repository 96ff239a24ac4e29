#pragma once
// The stored choice of language: the string value "Language" of the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Harlun Electronics\TavroUtility, which the installer
// creates; the program never creates it. And the names of the language files.
#include <string>

extern const wchar_t kLanguageRegistryKey[]; // below HKEY_LOCAL_MACHINE
extern const wchar_t kLanguageRegistryValue[];
extern const wchar_t kDefaultLanguage[]; // "Korean"

// The stored language name, or "Korean" when the key or value is missing, unreadable
// or empty. Opens the key read-only, with the right to query values only.
std::wstring LoadLanguageSetting();
// Stores the name when the key exists and can be opened with the right to set values;
// otherwise nothing is stored and nothing is reported.
void SaveLanguageSetting(const std::wstring& name);

// "<folder>\language\utility\<name>.ini"
std::wstring LanguageFilePath(const std::wstring& moduleFolder, const std::wstring& name);
// "<folder>\language\utility\*.ini"
std::wstring LanguageSearchPattern(const std::wstring& moduleFolder);
// The language named by a file name found with the pattern: the name without the text
// from its last dot on ("x.y.ini" names "x.y").
std::wstring LanguageNameFromFileName(const std::wstring& fileName);
