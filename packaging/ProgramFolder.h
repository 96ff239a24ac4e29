#pragma once
// What the setup program's elevated helper does to the program folder before the setup program
// writes into it. Below Program Files the folder inherits what Windows gives there (only
// administrators may write). Elsewhere it would inherit from whatever folder it is made in: on
// a drive's root that lets every signed-in user create and change files in it, so that a
// standard user could plant a file list, files and links for the next elevated upgrade. There
// the folder gets an owner and a DACL of its own, not inherited from its parent.
//
// An earlier version's files are removed through a handle: the resolved final path of the
// opened file is checked, and the same handle deletes it, so that a link swapped in between
// cannot redirect the removal.
#include <windows.h>

#include <string>

class CProgramFolder {
public:
    // Owner Administrators; a protected DACL: Administrators and SYSTEM full control, Users read
    // and execute, each passed on to the files and folders below.
    static const wchar_t kProtectedDescriptor[];

    // Makes the folder when it is missing (its parent must exist). Outside Program Files it is
    // made with kProtectedDescriptor, or an existing one gets that owner and DACL (files and
    // folders below that inherit get the new entries); below Program Files it keeps what it
    // inherits. An existing folder outside Program Files that is itself a link or junction is
    // refused (ERROR_REPARSE_ATTRIBUTE_CONFLICT): its DACL would go to wherever it leads.
    // Returns ERROR_SUCCESS or the Win32 error of the call that failed.
    static DWORD Protect(const wchar_t* folder);

    // Removes folder\name, a file of an earlier version's list, and then each folder of name
    // that this leaves empty, each only when its resolved final path lies below folder.
    //   ERROR_SUCCESS                    removed
    //   ERROR_INVALID_NAME               name is no plain relative name (IsPlainListedName)
    //   ERROR_FILE_NOT_FOUND, ..._PATH_  nothing there
    //   ERROR_NOT_SAME_DEVICE            it resolves to a place outside the folder (through a
    //                                    link or junction): kept
    //   another Win32 error              it could not be removed
    static DWORD RemoveListedFile(const wchar_t* folder, const wchar_t* name);

    // The resolved final path ("\\?\C:\...") of an existing file or folder.
    static DWORD FinalPath(const wchar_t* path, std::wstring& finalPath);
};
