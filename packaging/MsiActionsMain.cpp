// TavroMsiActions.dll: the custom actions of the Windows Installer package (TavroUtility.wxs).
// The package carries it in its Binary table; the installer loads it for each action and
// deletes it when it ends, so it is never installed. wixl makes no action that runs a program
// from the Binary table, so these are DLL entry points, and the key's grant calls the class
// that TavroKeyAccess.exe runs for the NSIS setup program.
//   RefuseWhileRunning   (immediate) ends the installation, the upgrade or the removal while
//                        TavroUtility.exe or tavro-cli.exe runs in any session
//   ChooseLanguage       (immediate) LANGUAGECHOICE from LANGUAGE, STOREDLANGUAGE and
//                        SHIPPEDLANGUAGES; a LANGUAGE that names no language file ends it
//   FillAppsEntry        (immediate) the Apps & Features entry's program folder and its help and
//                        about links (the installed user guide)
//   GrantUsersKeyAccess  (deferred, as the system) the Users group's right on the language key
#include "base/RunningProgramMark.h"
#include "packaging/MsiApi.h"
#include "packaging/ScopedMsiHandle.h"
#include "packaging/SetupLanguage.h"
#include "packaging/UsersKeyAccess.h"

#include <string>

namespace {

std::wstring Property(const MsiApi& msi, MSIHANDLE install, const wchar_t* name)
{
    wchar_t empty[1] = L"";
    DWORD size = 0;
    if (msi.getProperty(install, name, empty, &size) != ERROR_MORE_DATA) return L"";
    std::wstring value(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (msi.getProperty(install, name, &value[0], &size) != ERROR_SUCCESS) return L"";
    value.resize(size);
    return value;
}

// Into the installer's log, and onto the screen when it shows one; the answer (IDRETRY, ...),
// 0 when there is nobody to ask. The text is the record's field 1, so that brackets in it are not
// read as properties.
int Tell(const MsiApi& msi, MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text)
{
    CScopedMsiHandle record(msi.createRecord(1));
    if (!record.IsValid()) return 0;
    msi.recordSetString(record, 0, L"[1]");
    msi.recordSetString(record, 1, text.c_str());
    return msi.processMessage(install, kind, record);
}

} // namespace

// Replacing or removing the files of a running program would fail on its locked files, or
// leave it without them. With a user interface: Retry or Cancel (the user's exit, 1602); without
// one the installation fails (1603) and nothing is changed.
extern "C" __declspec(dllexport) UINT __stdcall RefuseWhileRunning(MSIHANDLE install)
{
    const MsiApi* msi = MsiApi::Get();
    if (!msi) return ERROR_INSTALL_FAILURE;
    while (CRunningProgramMark::IsAnyHeld()) {
        const int answer =
            Tell(*msi, install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_RETRYCANCEL | MB_ICONEXCLAMATION),
                 L"ZARVIK ZE-FO.R3 Utility or tavro-cli is running for some user of this PC. Close it, then press "
                 L"Retry.");
        if (answer == IDRETRY) continue;
        return answer == IDCANCEL ? ERROR_INSTALL_USEREXIT : ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall ChooseLanguage(MSIHANDLE install)
{
    const MsiApi* msi = MsiApi::Get();
    if (!msi) return ERROR_INSTALL_FAILURE;
    const std::wstring requested = Property(*msi, install, L"LANGUAGE");
    const std::wstring shipped = Property(*msi, install, L"SHIPPEDLANGUAGES");
    std::wstring choice;
    if (!ChooseSetupLanguage(requested, Property(*msi, install, L"STOREDLANGUAGE"), shipped, choice)) {
        Tell(*msi, install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR),
             L"LANGUAGE=" + requested +
                 L" names no language of ZARVIK ZE-FO.R3 Utility: give the name of a file in language\\utility (" +
                 shipped + L"). Nothing was changed.");
        return ERROR_INSTALL_FAILURE;
    }
    return msi->setProperty(install, L"LANGUAGECHOICE", choice.c_str());
}

// Windows Installer writes these properties into the entry as they are, without resolving the
// folder in them, so they are set here once the folder is known.
extern "C" __declspec(dllexport) UINT __stdcall FillAppsEntry(MSIHANDLE install)
{
    const MsiApi* msi = MsiApi::Get();
    if (!msi) return ERROR_INSTALL_FAILURE;
    const std::wstring folder = Property(*msi, install, L"INSTALLDIR");
    const std::wstring guide = folder + L"UserGuide.html";
    UINT result = msi->setProperty(install, L"ARPINSTALLLOCATION", folder.c_str());
    if (result == ERROR_SUCCESS) result = msi->setProperty(install, L"ARPHELPLINK", guide.c_str());
    if (result == ERROR_SUCCESS) result = msi->setProperty(install, L"ARPURLINFOABOUT", guide.c_str());
    return result;
}

// A failure is told (a message with a user interface, the log without one) and the
// installation goes on: the program works, only administrators can then store a language.
extern "C" __declspec(dllexport) UINT __stdcall GrantUsersKeyAccess(MSIHANDLE install)
{
    const DWORD error = CUsersKeyAccess::Grant();
    const MsiApi* msi = MsiApi::Get();
    if (error != ERROR_SUCCESS && msi)
        Tell(*msi, install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_WARNING | MB_OK | MB_ICONEXCLAMATION),
             L"Standard users could not be given the right to store the language choice (error " +
                 std::to_wstring(error) +
                 L"). The program works; only administrators can change its language permanently.");
    return ERROR_SUCCESS;
}
