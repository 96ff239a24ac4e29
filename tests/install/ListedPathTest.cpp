// The rules for the names of an earlier version's file list and for the resolved paths they
// reach, without a file system.
#include "packaging/ListedPath.h"
#include <gtest/gtest.h>

TEST(IsPlainListedName, TakesOnlyNamesOfOneFileBelowTheFolder)
{
    struct Case {
        const wchar_t* name;
        bool plain;
    } const cases[] = {
        {L"TavroUtility.exe", true},
        {L"old folder\\deeper\\old.dll", true},
        {L"firmware\\v1..2.bin", true}, // dots inside a name are no ".." component
        {L"", false},
        {L"\\Windows\\win.ini", false},   // rooted
        {L"C:\\Windows\\win.ini", false}, // a drive
        {L"\\\\server\\share\\x", false}, // UNC
        {L"x.dll:stream", false},         // a stream
        {L"..\\outside.txt", false},
        {L"a\\..\\..\\outside.txt", false},
        {L"a\\.\\b.txt", false},
        {L"a\\\\b.txt", false}, // an empty component
        {L"a\\", false},
        {L"a/b.txt", false},
        {L"firmware\\*", false}, // the wildcards of Delete and of the file system
        {L"firmware\\*.bin", false},
        {L"old?.dll", false},
        {L"old<.dll", false},
        {L"old>.dll", false},
        {L"old\".dll", false},
        {L"a|b", false},
        {L"a\tb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainListedName(c.name), c.plain) << testing::PrintToString(std::wstring(c.name));
}

TEST(IsBelowFolder, HoldsOnlyForPathsStrictlyInsideTheFolder)
{
    const wchar_t folder[] = L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility";
    struct Case {
        const wchar_t* path;
        bool below;
        bool folderOrBelow;
    } const cases[] = {
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility\\old.dll", true, true},
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility\\a\\b\\old.dll", true, true},
        {L"\\\\?\\c:\\program files\\zarvik ze-fo.r3 utility\\old.dll", true, true}, // ASCII case
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility", false, true},
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility\\", false, true},
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utility2\\old.dll", false, false}, // a sibling
        {L"\\\\?\\C:\\Program Files\\ZARVIK ZE-FO.R3 Utilit", false, false},
        {L"\\\\?\\C:\\Windows\\System32\\victim.dll", false, false}, // where a link led
        {L"\\\\?\\Z:\\tmp\\victim.txt", false, false},
        {L"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBelowFolder(folder, c.path), c.below) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(IsFolderOrBelow(folder, c.path), c.folderOrBelow) << testing::PrintToString(std::wstring(c.path));
    }
    EXPECT_TRUE(IsBelowFolder(L"\\\\?\\C:\\Tools\\", L"\\\\?\\C:\\Tools\\x")); // the folder with its backslash
    EXPECT_FALSE(IsBelowFolder(L"", L"\\\\?\\C:\\x"));
    EXPECT_FALSE(IsFolderOrBelow(L"", L""));
}
