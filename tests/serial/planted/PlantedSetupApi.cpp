// A stand-in SETUPAPI.DLL as an attacker would plant it beside the program. It exports
// nothing; loading it leaves a marker file at the path in TAVRO_PLANTED_MARKER.
#include "base/ScopedHandle.h"
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"TAVRO_PLANTED_MARKER", path, MAX_PATH);
        if (n != 0 && n < MAX_PATH) {
            // Closed at once: that the file exists is the mark.
            CScopedFileHandle marker(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        }
    }
    return TRUE;
}
