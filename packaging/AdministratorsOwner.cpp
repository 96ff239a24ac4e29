#include "packaging/AdministratorsOwner.h"
#include "base/ScopedHandle.h"

#include <string>

namespace {

void EnableTakeOwnership()
{
    CScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Receive())) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &privileges.Privileges[0].Luid)) return;
    // Without the privilege in the token this changes nothing; the owner's write below then
    // needs the DACL's WRITE_OWNER, which administrators normally have.
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

} // namespace

DWORD MakeAdministratorsOwner(const wchar_t* objectName, SE_OBJECT_TYPE type)
{
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size)) return GetLastError();
    EnableTakeOwnership();
    // SetNamedSecurityInfoW takes a writable name although it does not change it.
    std::wstring name = objectName;
    return SetNamedSecurityInfoW(&name[0], type, OWNER_SECURITY_INFORMATION, admins, nullptr, nullptr, nullptr);
}

bool IsAdministratorsOrSystem(PSID sid)
{
    return IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid);
}
