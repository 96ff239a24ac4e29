#pragma once
// Lets the members of the Users group store the language choice in the program's key under
// HKEY_LOCAL_MACHINE, and nothing more: the program opens that key with KEY_QUERY_VALUE to read
// the choice and with KEY_SET_VALUE to write it, so those two rights are all the Users group
// gets. No right to delete the key, change its permissions, take it over or create sub-keys
// and links below it. The grant covers the key itself only (no inheritance to sub-keys) and
// comes beside the key's inherited entries, so Administrators and SYSTEM keep theirs.
#include <windows.h>

#include <string>

class CUsersKeyAccess {
public:
    // The key in the form the security functions take: root "MACHINE", then the path.
    static const wchar_t* const kKeyObject;
    // What the Users group may do with the key.
    static constexpr DWORD kUsersRights = KEY_QUERY_VALUE | KEY_SET_VALUE;

    // Gives the key its intended owner and DACL, whatever an earlier version or a user with its
    // full-access grant left: the owner becomes the Administrators group; the DACL holds one
    // explicit entry for BUILTIN\Users (S-1-5-32-545) with kUsersRights, the explicit allow
    // entries of Administrators and SYSTEM (where the system gives its defaults as explicit
    // entries) and what the key inherits from its parent; it is no longer protected from that
    // inheritance. Every other entry goes. Returns ERROR_SUCCESS or the Win32 error of the call
    // that failed.
    static DWORD Grant();

    // ERROR_SUCCESS when the key has exactly that owner and DACL, and no entry that applies to
    // the key gives the Users group more than reading and setting values; ERROR_ACCESS_DENIED
    // otherwise (also for a null DACL, which grants everyone everything), with what differs in
    // finding; another Win32 error when the key's security cannot be read. usersRights receives
    // the rights of the group's explicit entries.
    static DWORD Check(DWORD& usersRights, std::wstring& finding);
};
