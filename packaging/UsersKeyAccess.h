#pragma once
// Lets the members of the Users group store the language choice in the program's key under
// HKEY_LOCAL_MACHINE, and nothing more: the program opens that key with KEY_QUERY_VALUE to read
// the choice and with KEY_SET_VALUE to write it, so those two rights are all the Users group
// gets. No right to delete the key, change its permissions, take it over or create sub-keys
// and links below it. The grant covers the key itself only (no inheritance to sub-keys) and is
// merged with the key's inherited entries, so Administrators and SYSTEM keep theirs.
#include <windows.h>

class CUsersKeyAccess {
public:
    // The key in the form the security functions take: root "MACHINE", then the path.
    static const wchar_t* const kKeyObject;
    // What the Users group may do with the key.
    static constexpr DWORD kUsersRights = KEY_QUERY_VALUE | KEY_SET_VALUE;

    // Sets the key's explicit allow entry for BUILTIN\Users (S-1-5-32-545) to rights, replacing
    // every explicit entry of the group there was (an earlier version granted KEY_ALL_ACCESS).
    // Returns ERROR_SUCCESS or the Win32 error of the call that failed.
    static DWORD Grant(DWORD rights = kUsersRights);

    // ERROR_SUCCESS when the explicit allow entries for BUILTIN\Users on the key grant exactly
    // kUsersRights and no entry that applies to the key gives the group more than reading and
    // setting values; ERROR_ACCESS_DENIED otherwise (also for a null DACL, which grants everyone
    // everything); another Win32 error when the key's security cannot be read. usersRights
    // receives the rights of the group's explicit entries.
    static DWORD Check(DWORD& usersRights);
};
