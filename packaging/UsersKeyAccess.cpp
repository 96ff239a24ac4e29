#include "packaging/UsersKeyAccess.h"
#include "base/ScopedLocalMem.h"

#include <aclapi.h>

const wchar_t* const CUsersKeyAccess::kKeyObject = L"MACHINE\\SOFTWARE\\Harlun Electronics\\TavroUtility";

namespace {

struct CUsersSid {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    bool Make()
    {
        DWORD size = sizeof sid;
        return CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &size) != FALSE;
    }
    PSID Get() { return sid; }
};

// GetNamedSecurityInfoW takes a writable string although it does not change it.
DWORD ReadDacl(CScopedLocalMem<PSECURITY_DESCRIPTOR>& descriptor, PACL& dacl)
{
    wchar_t name[128];
    lstrcpynW(name, CUsersKeyAccess::kKeyObject, ARRAYSIZE(name));
    dacl = nullptr;
    return GetNamedSecurityInfoW(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                 descriptor.Receive());
}

} // namespace

DWORD CUsersKeyAccess::Grant(DWORD rights)
{
    CUsersSid users;
    if (!users.Make()) return GetLastError();

    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    PACL oldDacl = nullptr;
    DWORD error = ReadDacl(descriptor, oldDacl);
    if (error != ERROR_SUCCESS) return error;

    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = SET_ACCESS;      // drops every earlier explicit entry of the group
    access.grfInheritance = NO_INHERITANCE; // this key only
    BuildTrusteeWithSidW(&access.Trustee, users.Get());

    CScopedLocalMem<PACL> newDacl;
    error = SetEntriesInAclW(1, &access, oldDacl, newDacl.Receive());
    if (error != ERROR_SUCCESS) return error;

    wchar_t name[128];
    lstrcpynW(name, kKeyObject, ARRAYSIZE(name));
    // Without PROTECTED_DACL_SECURITY_INFORMATION the key goes on inheriting from its parent.
    return SetNamedSecurityInfoW(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, newDacl.Get(),
                                 nullptr);
}

DWORD CUsersKeyAccess::Check(DWORD& usersRights)
{
    usersRights = 0;
    CUsersSid users;
    if (!users.Make()) return GetLastError();

    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    PACL dacl = nullptr;
    DWORD error = ReadDacl(descriptor, dacl);
    if (error != ERROR_SUCCESS) return error;
    if (!dacl) return ERROR_ACCESS_DENIED; // a null DACL grants everyone everything

    // What reading the key (inherited from SOFTWARE on every Windows) and setting its values
    // allow; anything beyond lets a user delete, re-permit or take over the key.
    const DWORD harmless = KEY_READ | KEY_SET_VALUE;
    ACL_SIZE_INFORMATION info = {};
    if (!GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return GetLastError();
    bool broader = false;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return GetLastError();
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!EqualSid(&allowed->SidStart, users.Get())) continue;
        if (!(header->AceFlags & INHERITED_ACE)) usersRights |= allowed->Mask;
        if (allowed->Mask & ~harmless) broader = true;
    }
    return usersRights == kUsersRights && !broader ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}
