// install_check.exe: the Windows side of the install test.
//   install_check acl
//       exit 0 when the Users group has full access to the program's language key
//   install_check window <file to open> <program folder>
//       opens the file (the Start-menu shortcut), waits for the main window and checks that
//       it shows the Korean texts of <program folder>\language\utility\Korean.ini, then closes
//       the program and checks that it ended
// Findings go to standard output as UTF-8; the exit code is 0 only when every check passed.
#include "packaging/UsersKeyAccess.h"
#include "tests/install/ProgramUnderTest.h"

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kTitle[] = L"ZARVIK ZE-FO.R3 Utility";
constexpr int kConnectButton = 1042;
constexpr wchar_t kConnectText[] = L"\uC5F0\uACB0/\uD574\uC81C";  // the template's "연결/해제"

void Print(const std::wstring& text)
{
    std::wstring line = text + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size, nullptr, nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

bool HasHangul(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c >= 0xAC00 && c <= 0xD7A3)
            return true;
    return false;
}

std::wstring IniText(const std::wstring& file, const wchar_t* key)
{
    wchar_t text[1024] = {};
    GetPrivateProfileStringW(L"STRING", key, L"", text, ARRAYSIZE(text), file.c_str());
    return text;
}

int CheckAcl()
{
    DWORD error = CUsersKeyAccess::Check();
    if (error != ERROR_SUCCESS) {
        Print(L"FAIL: the Users group has no full access to " + std::wstring(CUsersKeyAccess::kKeyObject) +
              L" (error " + std::to_wstring(error) + L")");
        return 1;
    }
    Print(L"ok: the Users group has full access to the language key");
    return 0;
}

// Texts that the language file sets come a moment after the window appears; wait for them.
bool WaitForTexts(const CProgramUnderTest& program, const std::wstring& wantButton,
                  const std::wstring& wantTab, std::wstring& button, std::wstring& tab)
{
    DWORD start = GetTickCount();
    do {
        button = program.ItemText(kConnectButton, L"Button");
        program.TabLabel(0, tab);
        if (button == wantButton && tab == wantTab)
            return true;
        Sleep(100);
    } while (GetTickCount() - start < 5000);
    return false;
}

int CheckWindow(const std::wstring& openPath, const std::wstring& programFolder)
{
    std::wstring ini = programFolder + L"\\language\\utility\\Korean.ini";
    std::wstring wantButton = IniText(ini, L"IDC_BUTTON_CONNECT");
    std::wstring wantTab = IniText(ini, L"IDD_PAGEDEF");
    if (!HasHangul(wantButton) || !HasHangul(wantTab)) {
        Print(L"FAIL: " + ini + L" has no Korean IDC_BUTTON_CONNECT and IDD_PAGEDEF texts (\"" +
              wantButton + L"\", \"" + wantTab + L"\")");
        return 1;
    }

    CProgramUnderTest program;
    if (!program.Start(openPath, programFolder, kTitle)) {
        Print(L"FAIL: cannot open " + openPath + L": " + program.Error());
        return 1;
    }
    if (!program.WaitForMainWindow(20000)) {
        Print(L"FAIL: " + program.Error());
        return 1;
    }
    Print(L"ok: the window \"" + std::wstring(kTitle) + L"\" came up" +
          (program.StartedWithHandle() ? L"" : L" (found by its title: the shell returned no process)"));

    int failures = 0;
    std::wstring button, tab;
    if (WaitForTexts(program, wantButton, wantTab, button, tab)) {
        Print(L"ok: button 1042 reads \"" + button + L"\", tab 0 reads \"" + tab + L"\" (Korean.ini)");
    } else {
        Print(L"FAIL: button 1042 reads \"" + button + L"\" (Korean.ini: \"" + wantButton +
              L"\"), tab 0 reads \"" + tab + L"\" (Korean.ini: \"" + wantTab + L"\")");
        ++failures;
    }
    if (button != kConnectText) {
        Print(L"FAIL: button 1042 does not read \"" + std::wstring(kConnectText) + L"\"");
        ++failures;
    }

    DWORD exitCode = 0;
    if (!program.Close(15000, exitCode)) {
        Print(L"FAIL: " + program.Error());
        ++failures;
    } else if (exitCode != 0) {
        Print(L"FAIL: the program ended with exit code " + std::to_wstring(exitCode));
        ++failures;
    } else {
        Print(L"ok: the program closed and ended with exit code 0");
    }
    return failures ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && lstrcmpW(argv[1], L"acl") == 0)
        return CheckAcl();
    if (argc == 4 && lstrcmpW(argv[1], L"window") == 0)
        return CheckWindow(argv[2], argv[3]);
    Print(L"usage: install_check acl | install_check window <file to open> <program folder>");
    return 2;
}
