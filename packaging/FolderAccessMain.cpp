// TavroFolderAccess.exe: run by the installer (elevated) from its private plug-in folder, which
// it deletes when it ends. No window; the exit code is ERROR_SUCCESS or a Win32 error.
//   TavroFolderAccess protect <program folder>
//       makes the folder, outside Program Files with an owner and a DACL of its own
//   TavroFolderAccess remove <program folder> <name from the earlier version's file list>
//       removes that file and the folders it leaves empty, only inside the program folder
#include "packaging/ProgramFolder.h"

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The C runtime's split of the command line (shell32's CommandLineToArgvW would add an
    // import that Windows looks for by the search order).
    const int count = __argc;
    wchar_t** const arg = __wargv;
    if (!arg) return ERROR_BAD_ARGUMENTS;
    if (count == 3 && lstrcmpW(arg[1], L"protect") == 0) return static_cast<int>(CProgramFolder::Protect(arg[2]));
    if (count == 4 && lstrcmpW(arg[1], L"remove") == 0)
        return static_cast<int>(CProgramFolder::RemoveListedFile(arg[2], arg[3]));
    return ERROR_BAD_ARGUMENTS;
}
