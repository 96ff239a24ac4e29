// TavroKeyAccess.exe: run once by the installer (elevated) right after it has created the
// program's key; lets the Users group query and set the values of that key, and nothing more. The installer runs it from
// its private plug-in folder, which it deletes when it ends. No window, no arguments; the exit
// code is ERROR_SUCCESS or the Win32 error of the failed call.
#include "packaging/UsersKeyAccess.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return static_cast<int>(CUsersKeyAccess::Grant());
}
