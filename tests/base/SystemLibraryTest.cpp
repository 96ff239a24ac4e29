// Libraries loaded at their first use, from the system folder only.
#include "base/SystemLibrary.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {

std::wstring Lower(std::wstring text)
{
    // towlower takes a wint_t, hence the casts. The paths are lowered because Windows file names
    // ignore case, and the loader may report another spelling than the one asked for.
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace

TEST(SystemLibrary, ComesFromTheSystemFolder)
{
    HMODULE module = LoadSystemLibrary(L"comdlg32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH] = L"", system[MAX_PATH] = L"";
    ASSERT_NE(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_NE(length, 0u);
    // GetSystemDirectoryW returns the length without the closing null, so the string ends exactly
    // where the file name has to follow.
    EXPECT_EQ(Lower(path), Lower(std::wstring(system, length) + L"\\comdlg32.dll"));
    EXPECT_NE(SystemLibraryFunction<FARPROC>(L"comdlg32.dll", "GetOpenFileNameW"), nullptr);
}

TEST(SystemLibrary, WhatIsNotThereGivesNull)
{
    EXPECT_EQ(LoadSystemLibrary(L"tavro-no-such-library.dll"), nullptr);
    EXPECT_EQ(LoadSystemLibrary(nullptr), nullptr);
    EXPECT_EQ(SystemLibraryFunction<FARPROC>(L"tavro-no-such-library.dll", "Anything"), nullptr);
    // Here the library does load and only the function is absent, unlike the line before.
    EXPECT_EQ(SystemLibraryFunction<FARPROC>(L"comdlg32.dll", "NoSuchFunctionInIt"), nullptr);
    EXPECT_EQ(SystemLibraryFunction<FARPROC>(L"comdlg32.dll", nullptr), nullptr);
}
