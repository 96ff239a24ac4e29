#pragma once
// The owner that an elevated setup program gives what it makes: the Administrators group
// (S-1-5-32-544). A user who owned a key or folder could change its DACL at will whatever
// the DACL says, so resetting a DACL starts with the owner.
#include <windows.h>

#include <aclapi.h>

// Makes the Administrators group the owner of the named object (a path for SE_FILE_OBJECT,
// "MACHINE\..." for SE_REGISTRY_KEY). Enables the process's right to take ownership first,
// where its token holds it, so that a DACL which denies the administrators does not stop it;
// as owners they may then write the DACL. Returns ERROR_SUCCESS or the Win32 error.
DWORD MakeAdministratorsOwner(const wchar_t* objectName, SE_OBJECT_TYPE type);

// True when sid is the Administrators group or SYSTEM, the two that an intended DACL gives full
// control.
bool IsAdministratorsOrSystem(PSID sid);
