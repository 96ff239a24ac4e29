#pragma once
// CScopedMsiHandle: a handle of the Windows Installer (a record), closed with MsiCloseHandle.
// The installation handle that the installer passes to a custom action is its own: held with
// CScopedMsiHandle::Borrowed if at all.
#include "base/ScopedResource.h"
#include "packaging/MsiApi.h"

struct CMsiHandleTraits : CNullIsEmpty<MSIHANDLE> {
    static MSIHANDLE Empty() { return 0; }
    static bool IsValid(MSIHANDLE handle) { return handle != 0; }
    // A handle exists only where the functions were found.
    static void Close(MSIHANDLE handle) { MsiApi::Get()->closeHandle(handle); }
};

using CScopedMsiHandle = CScopedResource<CMsiHandleTraits>;
