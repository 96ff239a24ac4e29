#include "packaging/UsersKeyAccess.h"
#include "base/ProductNames.h"
#include "base/ScopedLocalMem.h"
#include "packaging/AdministratorsOwner.h"

#include <aclapi.h>

#include <vector>

const wchar_t* const CUsersKeyAccess::kKeyObject = L"MACHINE\\" TAVRO_PRODUCT_KEY;

namespace {

struct CWellKnownSid {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    bool Make(WELL_KNOWN_SID_TYPE type)
    {
        DWORD size = sizeof sid;
        return CreateWellKnownSid(type, nullptr, sid, &size) != FALSE;
    }
    PSID Get() { return sid; }
};

// GetNamedSecurityInfoW takes a writable string although it does not change it.
DWORD ReadSecurity(SECURITY_INFORMATION what, CScopedLocalMem<PSECURITY_DESCRIPTOR>& descriptor, PSID& owner,
                   PACL& dacl)
{
    wchar_t name[128];
    lstrcpynW(name, CUsersKeyAccess::kKeyObject, ARRAYSIZE(name));
    owner = nullptr;
    dacl = nullptr;
    return GetNamedSecurityInfoW(name, SE_REGISTRY_KEY, what, (what & OWNER_SECURITY_INFORMATION) ? &owner : nullptr,
                                 nullptr, &dacl, nullptr, descriptor.Receive());
}

// An explicit entry that the intended DACL keeps besides the Users group's own.
bool IsKeptExplicitEntry(const ACE_HEADER* header)
{
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERITED_ACE)) return false;
    auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    return IsAdministratorsOrSystem(const_cast<DWORD*>(&allowed->SidStart));
}

} // namespace

DWORD CUsersKeyAccess::Grant()
{
    CWellKnownSid users;
    if (!users.Make(WinBuiltinUsersSid)) return GetLastError();

    // The new DACL is made from the old one before the owner changes (Wine answers a change of
    // the owner alone by giving the key a default DACL). A DACL that does not let the
    // administrators read it is read as its new owners.
    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    PSID owner = nullptr;
    PACL oldDacl = nullptr;
    DWORD error = ReadSecurity(DACL_SECURITY_INFORMATION, descriptor, owner, oldDacl);
    if (error == ERROR_ACCESS_DENIED) {
        error = MakeAdministratorsOwner(kKeyObject, SE_REGISTRY_KEY);
        if (error != ERROR_SUCCESS) return error;
        error = ReadSecurity(DACL_SECURITY_INFORMATION, descriptor, owner, oldDacl);
    }
    if (error != ERROR_SUCCESS) return error;

    std::vector<const ACE_HEADER*> kept;
    DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(users.Get());
    ACL_SIZE_INFORMATION info = {};
    if (oldDacl && !GetAclInformation(oldDacl, &info, sizeof info, AclSizeInformation)) return GetLastError();
    for (DWORD i = 0; oldDacl && i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(oldDacl, i, &ace)) return GetLastError();
        auto* header = static_cast<const ACE_HEADER*>(ace);
        if (!IsKeptExplicitEntry(header)) continue;
        kept.push_back(header);
        size += header->AceSize;
    }
    // An ACL is DWORD-aligned.
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* newDacl = reinterpret_cast<PACL>(buffer.data());
    if (!InitializeAcl(newDacl, static_cast<DWORD>(buffer.size() * sizeof(DWORD)), ACL_REVISION) ||
        !AddAccessAllowedAceEx(newDacl, ACL_REVISION, 0, kUsersRights, users.Get()))
        return GetLastError();
    for (const ACE_HEADER* header : kept)
        if (!AddAce(newDacl, ACL_REVISION, MAXDWORD, const_cast<ACE_HEADER*>(header), header->AceSize))
            return GetLastError();

    // The owner before the DACL: a user who owned the key could rewrite its DACL whatever it
    // said, and as owners the administrators may write a DACL that denies them.
    error = MakeAdministratorsOwner(kKeyObject, SE_REGISTRY_KEY);
    if (error != ERROR_SUCCESS) return error;
    wchar_t name[128];
    lstrcpynW(name, kKeyObject, ARRAYSIZE(name));
    // The entries that the key inherits come from its parent again; those marked inherited in
    // the old DACL are not carried over (a user with full access could have written them).
    return SetNamedSecurityInfoW(name, SE_REGISTRY_KEY,
                                 DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 newDacl, nullptr);
}

DWORD CUsersKeyAccess::Check(DWORD& usersRights, std::wstring& finding)
{
    usersRights = 0;
    finding.clear();
    CWellKnownSid users, admins;
    if (!users.Make(WinBuiltinUsersSid) || !admins.Make(WinBuiltinAdministratorsSid)) return GetLastError();

    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    DWORD error = ReadSecurity(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor, owner, dacl);
    if (error != ERROR_SUCCESS) return error;
    if (!dacl) {
        finding = L"a null DACL, which grants everyone everything";
        return ERROR_ACCESS_DENIED;
    }
    if (!owner || !EqualSid(owner, admins.Get())) finding += L"the owner is not the Administrators group; ";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor.Get(), &control, &revision)) return GetLastError();
    if (control & SE_DACL_PROTECTED) finding += L"the DACL does not inherit from the parent key; ";

    // What reading the key (inherited from SOFTWARE on every Windows) and setting its values
    // allow; anything beyond lets a user delete, re-permit or take over the key.
    const DWORD harmless = KEY_READ | KEY_SET_VALUE;
    ACL_SIZE_INFORMATION info = {};
    if (!GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return GetLastError();
    int usersEntries = 0;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return GetLastError();
        auto* header = static_cast<ACE_HEADER*>(ace);
        const bool inherited = (header->AceFlags & INHERITED_ACE) != 0;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const bool forUsers = header->AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&allowed->SidStart, users.Get());
        if (!inherited) {
            if (forUsers && header->AceFlags == 0 && allowed->Mask == kUsersRights)
                ++usersEntries;
            else if (!IsKeptExplicitEntry(header))
                finding += L"an explicit entry " + std::to_wstring(i) + L" of another kind or trustee; ";
        }
        if (!forUsers || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        if (!inherited) usersRights |= allowed->Mask;
        if (allowed->Mask & ~harmless) finding += L"the Users group gets more than reading and setting values; ";
    }
    if (usersEntries != 1) finding += L"not exactly one explicit entry of the Users group; ";
    return finding.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}
