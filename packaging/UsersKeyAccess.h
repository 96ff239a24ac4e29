#pragma once
// Lets the members of the Users group store the language choice in the program's key under
// HKEY_LOCAL_MACHINE. The program opens that key with KEY_ALL_ACCESS before it writes the
// value, so nothing less than full access to this one key makes the write work for a
// standard user. The grant covers the key itself only (no inheritance to sub-keys) and is
// merged with the key's inherited entries, so Administrators and SYSTEM keep theirs.
#include <windows.h>

class CUsersKeyAccess
{
public:
    // The key in the form the security functions take: root "MACHINE", then the path.
    static const wchar_t* const kKeyObject;

    // Adds (or replaces) the allow entry for BUILTIN\Users (S-1-5-32-545) with KEY_ALL_ACCESS
    // on the key. Returns ERROR_SUCCESS or the Win32 error of the call that failed.
    static DWORD Grant();

    // ERROR_SUCCESS when the key's DACL holds an allow entry for BUILTIN\Users whose mask
    // contains KEY_ALL_ACCESS; ERROR_ACCESS_DENIED when it holds none; another Win32 error when
    // the key's security cannot be read.
    static DWORD Check();
};
