// install_check.exe: the Windows side of the install test.
//   install_check acl
//       exit 0 when the language key has its intended owner (Administrators) and DACL: the
//       Users group may query and set its values, and no more; no other explicit entry
//   install_check grant-all
//       gives the Users group full access to the key, as an earlier version's setup did, and
//       then what a user could do with it: another owner, everyone full access, no inheritance
//   install_check folder-acl <folder>
//       exit 0 when the folder is owned by the Administrators group and has the protected DACL
//       of a program folder outside Program Files (Administrators and SYSTEM full control,
//       Users read and execute, each passed on below, nothing inherited). Where the file system
//       keeps no DACL of its own (Wine makes one up from the Unix mode), it says so and checks
//       the descriptor that the setup program's helper applies instead
//   install_check user-write
//       as a standard user of another account: exit 0 when the program's open for writing
//       works and every broader open is refused
//   install_check running <seconds>
//       exit 0 once a program holds the running mark, 1 when none does within seconds
//   install_check window <file to open> <program folder>
//       opens the file (the Start-menu shortcut), waits for the main window and checks that
//       it shows the Korean texts of <program folder>\language\utility\Korean.ini, then closes
//       the program and checks that it ended
//   install_check connect <program folder>
//       against the simulated controller on a virtual COM port (COM3, listed as a USB adapter
//       is): starts TavroUtility.exe of the folder, presses Connect, and exit 0 when it connects
//       and the controller received the program's settings read; then closes it
//   install_check version <file> <version>
//       exit 0 when the file's version resource gives <version> ("2.5.6.1") as its fixed file
//       and product version and as the ProductVersion and FileVersion texts
//   install_check shortcut <file.lnk> <target> <arguments>
//       exit 0 when the shortcut starts <target> with exactly <arguments>
//   install_check exit-code <command line>
//       runs the command line, waits for its end and prints its exit code in full (the exit
//       status that Wine gives a Unix caller keeps only its low 8 bits: msiexec's 1603 reads 67)
//   install_check msi-products <upgrade code>
//       prints the product code of each installed product with that upgrade code, one a line
//       (none: nothing), for msiexec /x
//   install_check msi-icon <product code>
//       prints the file of the icon that Windows Installer keeps for the product's entry
// Findings go to standard output as UTF-8; the exit code is 0 only when every check passed.
#include "base/ScopedHandle.h"
#include "base/ScopedLocalMem.h"
#include "base/ScopedRegKey.h"
#include "packaging/ProgramFolder.h"
#include "packaging/UsersKeyAccess.h"
#include "base/RunningProgramMark.h"
#include "resources/MainFormIds.h"
#include "sim/SimulatorPort.h"
#include "tests/install/ProgramUnderTest.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"

#include <aclapi.h>
#include <msi.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kTitle[] = L"ZARVIK ZE-FO.R3 Utility";
constexpr int kConnectButton = 1042;
constexpr wchar_t kConnectText[] = L"\uC5F0\uACB0/\uD574\uC81C"; // the template's "연결/해제"

void Print(const std::wstring& text)
{
    std::wstring line = text + L"\n";
    int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size, nullptr, nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

bool HasHangul(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c >= 0xAC00 && c <= 0xD7A3) return true;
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
    DWORD rights = 0;
    std::wstring finding;
    DWORD error = CUsersKeyAccess::Check(rights, finding);
    if (error != ERROR_SUCCESS) {
        wchar_t mask[16];
        wsprintfW(mask, L"0x%08X", rights);
        Print(L"FAIL: " + std::wstring(CUsersKeyAccess::kKeyObject) + L": the Users group's explicit entries grant " +
              mask + L"; " + finding + L"(error " + std::to_wstring(error) + L")");
        return 1;
    }
    Print(L"ok: the language key is owned by the Administrators group, inherits from its parent and lets the Users "
          L"group query and set its values, and nothing more");
    return 0;
}

// What an earlier version's setup program left, and what a user could do with it: the Users
// group had full access, so a user could take the key over (the owner here is this process's
// user, not the Administrators group), stop its inheritance and give everyone full access.
// Administrators and SYSTEM keep full access, as Windows gives them.
int GrantAll()
{
    CScopedHandle process;
    BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    CScopedLocalMem<PSECURITY_DESCRIPTOR> old;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr; // inside old
    wchar_t name[128];
    lstrcpynW(name, CUsersKeyAccess::kKeyObject, ARRAYSIZE(name));
    DWORD error = ERROR_SUCCESS;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, process.Receive()) ||
        !GetTokenInformation(process, TokenUser, userBuffer, sizeof userBuffer, &size) ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KA;;;BA)(A;;KA;;;SY)(A;;KA;;;BU)(A;;KA;;;WD)",
                                                              SDDL_REVISION_1, old.Receive(), nullptr) ||
        !GetSecurityDescriptorDacl(old.Get(), &present, &dacl, &defaulted))
        error = GetLastError();
    if (error == ERROR_SUCCESS)
        error = SetNamedSecurityInfoW(name, SE_REGISTRY_KEY,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                          PROTECTED_DACL_SECURITY_INFORMATION,
                                      reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) {
        Print(L"FAIL: cannot give the language key an earlier version's grant (error " + std::to_wstring(error) + L")");
        return 1;
    }
    DWORD rights = 0;
    std::wstring finding;
    if (CUsersKeyAccess::Check(rights, finding) == ERROR_SUCCESS) {
        Print(L"FAIL: the check does not see the earlier version's grant");
        return 1;
    }
    Print(L"ok: the language key is as an earlier version and a user left it: " + finding);
    return 0;
}

// The security of a file system object as SDDL (owner and DACL), or "" when it cannot be read.
std::wstring FolderSecurity(const std::wstring& folder)
{
    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, descriptor.Receive()) != ERROR_SUCCESS)
        return L"";
    CScopedLocalMem<wchar_t*> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.Get(), SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              text.Receive(), nullptr))
        return L"";
    return text.Get();
}

// The same descriptor written as SDDL the way the system writes it back.
std::wstring NormalSddl(const wchar_t* sddl)
{
    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    CScopedLocalMem<wchar_t*> text;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.Receive(), nullptr) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.Get(), SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              text.Receive(), nullptr))
        return L"";
    return text.Get();
}

int CheckFolderAcl(const std::wstring& folder)
{
    // Owner Administrators; protected; Administrators and SYSTEM full control (0x1F01FF), Users
    // read and execute (0x1200A9); object and container inherit.
    const std::wstring want = NormalSddl(L"O:BAD:P(A;OICI;0x1f01ff;;;BA)(A;OICI;0x1f01ff;;;SY)(A;OICI;0x1200a9;;;BU)");
    // Does this file system keep a DACL as it is set? A folder of the test's own tells.
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring probe = std::wstring(temp) + L"install-check-dacl-probe";
    RemoveDirectoryW(probe.c_str());
    CScopedLocalMem<PSECURITY_DESCRIPTOR> wanted;
    bool kept = false;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(want.c_str(), SDDL_REVISION_1, wanted.Receive(),
                                                             nullptr)) {
        SECURITY_ATTRIBUTES security = {sizeof security, wanted.Get(), FALSE};
        if (CreateDirectoryW(probe.c_str(), &security)) {
            kept = NormalSddl(FolderSecurity(probe).c_str()) == want;
            RemoveDirectoryW(probe.c_str());
        }
    }
    if (kept) {
        const std::wstring got = NormalSddl(FolderSecurity(folder).c_str());
        if (got != want) {
            Print(L"FAIL: " + folder + L" has the security " + got + L", expected " + want);
            return 1;
        }
        Print(L"ok: " + folder + L" has the protected security " + got);
        return 0;
    }
    const std::wstring applied = NormalSddl(CProgramFolder::kProtectedDescriptor);
    if (applied != want) {
        Print(L"FAIL: the setup program's helper applies " + applied + L", expected " + want);
        return 1;
    }
    Print(L"skipped: this file system keeps no DACL as set (" + folder + L" reads " + FolderSecurity(folder) +
          L"); the helper applies " + applied);
    return 0;
}

// The language key as a standard user of another account sees it: this process's token with
// its own user, the Administrators group and the key's owner (on Windows the Administrators
// group of the setup program that made it, under Wine the one account's primary group) made
// deny-only, so that only Users, Everyone and the like count. The program's opens (query,
// set value) must work; full access, as an earlier version asked for, must not.
int CheckStandardUserWrite()
{
    const wchar_t kKey[] = L"SOFTWARE\\Harlun Electronics\\TavroUtility";
    BYTE owner[SECURITY_MAX_SID_SIZE] = {};
    {
        CScopedRegKey key;
        PSID keyOwner = nullptr; // inside descriptor
        CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, READ_CONTROL, key.Receive()) != ERROR_SUCCESS ||
            GetSecurityInfo(key, SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, &keyOwner, nullptr, nullptr, nullptr,
                            descriptor.Receive()) != ERROR_SUCCESS ||
            !CopySid(sizeof owner, owner, keyOwner)) {
            Print(L"FAIL: cannot read the owner of the language key (error " + std::to_wstring(GetLastError()) + L")");
            return 1;
        }
    }
    CScopedHandle process;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, process.Receive())) {
        Print(L"FAIL: cannot open the process token (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof admins;
    CScopedHandle restricted;
    bool made = GetTokenInformation(process, TokenUser, userBuffer, sizeof userBuffer, &size) &&
                CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize);
    if (made) {
        SID_AND_ATTRIBUTES disable[3] = {
            {reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid, 0}, {admins, 0}, {owner, 0}};
        made = CreateRestrictedToken(process, 0, 3, disable, 0, nullptr, 0, nullptr, restricted.Receive()) != FALSE;
    }
    process.Close();
    CScopedHandle impersonation;
    if (!made || !DuplicateToken(restricted, SecurityImpersonation, impersonation.Receive()) ||
        !SetThreadToken(nullptr, impersonation)) {
        Print(L"FAIL: cannot act as a standard user (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    int failures = 0;
    // The stored name is read as the program reads it and written back unchanged.
    wchar_t name[64] = L"";
    DWORD bytes = sizeof name - sizeof(wchar_t);
    CScopedRegKey key;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, key.Receive());
    if (r == ERROR_SUCCESS) {
        r = RegQueryValueExW(key, L"Language", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &bytes);
        key.Close();
    }
    if (r != ERROR_SUCCESS) {
        Print(L"FAIL: a standard user cannot read the language (error " + std::to_wstring(r) + L")");
        ++failures;
    }
    r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, key.Receive());
    if (r == ERROR_SUCCESS) {
        r = RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           static_cast<DWORD>((lstrlenW(name) + 1) * sizeof(wchar_t)));
        key.Close();
    }
    if (r != ERROR_SUCCESS) {
        Print(L"FAIL: a standard user cannot store a language (error " + std::to_wstring(r) + L")");
        ++failures;
    } else {
        Print(L"ok: a standard user reads the language with KEY_QUERY_VALUE and stores \"" + std::wstring(name) +
              L"\" with KEY_SET_VALUE");
    }
    for (REGSAM more : {REGSAM(KEY_ALL_ACCESS), REGSAM(DELETE), REGSAM(WRITE_DAC), REGSAM(KEY_CREATE_SUB_KEY)}) {
        r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, more, key.Receive());
        if (r == ERROR_SUCCESS) {
            key.Close();
            wchar_t mask[16];
            wsprintfW(mask, L"0x%08X", static_cast<unsigned>(more));
            Print(std::wstring(L"FAIL: a standard user may open the key with ") + mask);
            ++failures;
        }
    }
    if (!failures) Print(L"ok: a standard user may not delete, re-permit or extend the key");
    RevertToSelf();
    return failures ? 1 : 0;
}

// Whether a running TavroUtility.exe or tavro-cli.exe holds its mark, waiting up to seconds.
int WaitForRunningMark(int seconds)
{
    const DWORD start = GetTickCount();
    while (!CRunningProgramMark::IsAnyHeld()) {
        if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
            Print(L"FAIL: no program holds " + std::wstring(CRunningProgramMark::kName));
            return 1;
        }
        Sleep(100);
    }
    Print(L"ok: a program holds " + std::wstring(CRunningProgramMark::kName));
    return 0;
}

// Texts that the language file sets come a moment after the window appears; wait for them.
bool WaitForTexts(const CProgramUnderTest& program, const std::wstring& wantButton, const std::wstring& wantTab,
                  std::wstring& button, std::wstring& tab)
{
    DWORD start = GetTickCount();
    do {
        button = program.ItemText(kConnectButton, L"Button");
        program.TabLabel(0, tab);
        if (button == wantButton && tab == wantTab) return true;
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
        Print(L"FAIL: " + ini + L" has no Korean IDC_BUTTON_CONNECT and IDD_PAGEDEF texts (\"" + wantButton +
              L"\", \"" + wantTab + L"\")");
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
        Print(L"FAIL: button 1042 reads \"" + button + L"\" (Korean.ini: \"" + wantButton + L"\"), tab 0 reads \"" +
              tab + L"\" (Korean.ini: \"" + wantTab + L"\")");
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

int ConnectToSimulator(const std::wstring& programFolder)
{
    constexpr int kAppPort = 3, kSimPort = 4;
    CVirtualComPair pair(kAppPort, kSimPort);
    if (!pair.IsReady()) {
        Print(L"FAIL: no virtual COM pair: " + std::wstring(pair.Error().begin(), pair.Error().end()));
        return 1;
    }
    CPortDeviceNode node(L"COM" + std::to_wstring(kAppPort));
    CSimulatorPort sim;
    if (!node.IsRegistered() || sim.Start(kSimPort, true) != 1) {
        Print(L"FAIL: the simulated controller on COM4 (and its adapter's device node) did not start");
        return 1;
    }
    int failures = 0;
    {
        CAppUnderTest app;
        if (!app.Start({}, 30000, programFolder)) {
            Print(L"FAIL: the program did not start: " + std::wstring(app.Error().begin(), app.Error().end()));
            return 1;
        }
        app.Click(IDC_BUTTON_CONNECT);
        const bool connected = CAppUnderTest::WaitFor(
            [&] { return app.IsEnabled(IDC_BUTTON_FACTORYRESET) && app.Text(IDC_STATIC_STATUS).empty(); }, 20000);
        if (!connected) {
            Print(L"FAIL: the program did not connect; its status line reads \"" + app.Text(IDC_STATIC_STATUS) + L"\"");
            ++failures;
        } else if (!sim.WaitForFrame(0x27, 3000)) {
            Print(L"FAIL: the program connected, but the controller received no settings read (0x27)");
            ++failures;
        } else {
            Print(L"ok: the installed program connected to the simulated controller on COM3 and read its settings");
        }
        if (!app.Close()) {
            Print(L"FAIL: the program did not close");
            ++failures;
        }
    }
    sim.Stop();
    return failures ? 1 : 0;
}

std::wstring VersionText(DWORD high, DWORD low)
{
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
           L"." + std::to_wstring(LOWORD(low));
}

int CheckVersion(const std::wstring& file, const std::wstring& want)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::string data(size, '\0');
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, &data[0])) {
        Print(L"FAIL: " + file + L" has no version resource (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        Print(L"FAIL: " + file + L" has no fixed version information");
        return 1;
    }
    int failures = 0;
    std::wstring fileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    std::wstring productVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    if (fileVersion != want || productVersion != want) {
        Print(L"FAIL: " + file + L": file version " + fileVersion + L", product version " + productVersion +
              L", expected " + want);
        ++failures;
    }
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof *translations) {
        Print(L"FAIL: " + file + L" names no language of its version texts");
        return 1;
    }
    wchar_t block[64];
    wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* text = nullptr;
        std::wstring got;
        if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&text),
                           &length) &&
            text)
            got = text;
        if (got != want) {
            Print(L"FAIL: " + file + L": " + name + L" text \"" + got + L"\", expected " + want);
            ++failures;
        }
    }
    if (!failures) Print(L"ok: " + file + L" has version " + want);
    return failures ? 1 : 0;
}

int CheckShortcut(const std::wstring& link, const std::wstring& wantTarget, const std::wstring& wantArguments)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Print(L"FAIL: COM did not start");
        return 1;
    }
    int result = 1;
    IShellLinkW* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    wchar_t target[MAX_PATH] = L"";
    wchar_t arguments[1024] = L"";
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(link.c_str(), STGM_READ)) &&
        SUCCEEDED(shellLink->GetPath(target, ARRAYSIZE(target), nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(shellLink->GetArguments(arguments, ARRAYSIZE(arguments)))) {
        if (lstrcmpiW(target, wantTarget.c_str()) == 0 && wantArguments == arguments) {
            Print(L"ok: " + link + L" starts " + target + L" " + arguments);
            result = 0;
        } else {
            Print(L"FAIL: " + link + L" starts \"" + target + L"\" with \"" + arguments + L"\", expected \"" +
                  wantTarget + L"\" with \"" + wantArguments + L"\"");
        }
    } else {
        Print(L"FAIL: cannot read the shortcut " + link);
    }
    if (persist) persist->Release();
    if (shellLink) shellLink->Release();
    CoUninitialize();
    return result;
}

// Runs a command line exactly as given and returns its exit code. The shell that starts this
// checker quotes every argument with a space; the NSIS uninstaller's "_?=<folder>" must reach
// it unquoted, as a technician types it, or it takes the copy-to-the-temporary-folder path.
int RunAndWait(const std::wstring& commandLine)
{
    std::wstring line = commandLine; // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        Print(L"FAIL: cannot start " + commandLine);
        return 1000;
    }
    const CScopedHandle thread(process.hThread), running(process.hProcess);
    WaitForSingleObject(running, INFINITE);
    DWORD exitCode = 1001;
    GetExitCodeProcess(running, &exitCode);
    return static_cast<int>(exitCode);
}

int PrintMsiProducts(const wchar_t* upgradeCode)
{
    wchar_t product[39];
    for (DWORD index = 0;; ++index) {
        const UINT result = MsiEnumRelatedProductsW(upgradeCode, 0, index, product);
        if (result == ERROR_NO_MORE_ITEMS) return 0;
        if (result != ERROR_SUCCESS) {
            Print(L"FAIL: MsiEnumRelatedProducts: error " + std::to_wstring(result));
            return 1;
        }
        Print(product);
    }
}

int PrintMsiIcon(const wchar_t* productCode)
{
    wchar_t icon[MAX_PATH] = L"";
    DWORD size = ARRAYSIZE(icon);
    const UINT result = MsiGetProductInfoW(productCode, INSTALLPROPERTY_PRODUCTICON, icon, &size);
    if (result != ERROR_SUCCESS) {
        Print(L"FAIL: MsiGetProductInfo: error " + std::to_wstring(result));
        return 1;
    }
    Print(icon);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && lstrcmpW(argv[1], L"acl") == 0) return CheckAcl();
    if (argc == 2 && lstrcmpW(argv[1], L"grant-all") == 0) return GrantAll();
    if (argc == 2 && lstrcmpW(argv[1], L"user-write") == 0) return CheckStandardUserWrite();
    if (argc == 3 && lstrcmpW(argv[1], L"folder-acl") == 0) return CheckFolderAcl(argv[2]);
    if (argc == 3 && lstrcmpW(argv[1], L"running") == 0) return WaitForRunningMark(_wtoi(argv[2]));
    if (argc == 4 && lstrcmpW(argv[1], L"window") == 0) return CheckWindow(argv[2], argv[3]);
    if (argc == 4 && lstrcmpW(argv[1], L"version") == 0) return CheckVersion(argv[2], argv[3]);
    if (argc == 3 && lstrcmpW(argv[1], L"connect") == 0) return ConnectToSimulator(argv[2]);
    if (argc == 5 && lstrcmpW(argv[1], L"shortcut") == 0) return CheckShortcut(argv[2], argv[3], argv[4]);
    if (argc == 3 && lstrcmpW(argv[1], L"run") == 0) return RunAndWait(argv[2]);
    if (argc == 3 && lstrcmpW(argv[1], L"exit-code") == 0) {
        Print(std::to_wstring(RunAndWait(argv[2])));
        return 0;
    }
    if (argc == 3 && lstrcmpW(argv[1], L"msi-products") == 0) return PrintMsiProducts(argv[2]);
    if (argc == 3 && lstrcmpW(argv[1], L"msi-icon") == 0) return PrintMsiIcon(argv[2]);
    Print(L"usage: install_check acl | grant-all | user-write | folder-acl <folder> | running <seconds>"
          L" | window <file to open> <program folder> | connect <program folder> | version <file> <version>"
          L" | shortcut <file.lnk> <target> <arguments> | run <command line> | exit-code <command line>"
          L" | msi-products <upgrade code>"
          L" | msi-icon <product code>");
    return 2;
}
