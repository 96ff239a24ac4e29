#pragma once
// The language that an installation stores for the program to start in, from what the
// administrator asked for, what an earlier installation left and the language files that ship.
// Plain string work, no registry: the Windows Installer package's custom action gives it the
// three texts and stores the result.
#include <string>
#include <string_view>

// The language of a first installation that names none.
inline constexpr std::wstring_view kDefaultSetupLanguage = L"Korean";

// requested: what LANGUAGE= gave (empty: nothing asked); stored: the value already in the
// language key (empty: none); shipped: the names of the shipped language files, separated by
// ";". A requested name is taken when it names a shipped file, upper and lower case aside, and
// stored as the file is named; one that names none makes the function return false and leave
// choice alone. Without a request an earlier choice is kept as it is (a user may have stored any
// name), else the default is taken.
bool ChooseSetupLanguage(std::wstring_view requested, std::wstring_view stored, std::wstring_view shipped,
                         std::wstring& choice);
