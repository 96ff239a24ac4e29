#pragma once
// The Windows Installer functions that the package's custom actions use, from msi.dll of the
// system folder (base/SystemLibrary.h) rather than imported: every shipped module imports only
// DLLs that Windows never looks for by the search order (scripts/check-imports.sh). The
// installer has the library loaded already in the process that runs the actions.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

struct MsiApi {
    UINT(WINAPI* getProperty)(MSIHANDLE, LPCWSTR, LPWSTR, LPDWORD);
    UINT(WINAPI* setProperty)(MSIHANDLE, LPCWSTR, LPCWSTR);
    MSIHANDLE(WINAPI* createRecord)(UINT);
    UINT(WINAPI* recordSetString)(MSIHANDLE, UINT, LPCWSTR);
    INT(WINAPI* processMessage)(MSIHANDLE, INSTALLMESSAGE, MSIHANDLE);
    UINT(WINAPI* closeHandle)(MSIHANDLE);

    // The functions, or null when the library or one of them is missing. Any thread.
    static const MsiApi* Get();
};
