// Entry point of TavroUtility.exe: the application object does the work.
#include <windows.h>

#include "app/MainApp.h"
#include "base/SystemLibrary.h"
#include "serial/RegisteredMessages.h"
#include "base/RunningProgramMark.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int nCmdShow)
{
    // Before anything loads a library: the open-file dialog pulls in DLLs by name.
    SearchLibrariesInSystemFolderOnly();
    // The registered messages exist before any window or port can use them.
    RegisteredMessages::Get();
    // Held until the process ends: the installer waits while any instance runs.
    CRunningProgramMark running;
    return RunApplication(TheApp(), instance, nCmdShow);
}
