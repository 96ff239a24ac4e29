#pragma once
// CScopedMsiHandle: a handle of the Windows Installer (a record), closed with MsiCloseHandle.
// The installation handle that the installer passes to a custom action is its own: held with
// CScopedMsiHandle::Borrowed if at all.
#include "base/ScopedResource.h"

#include <windows.h>

#include <msi.h>

struct CMsiHandleTraits : CNullIsEmpty<MSIHANDLE> {
    static MSIHANDLE Empty() { return 0; }
    static bool IsValid(MSIHANDLE handle) { return handle != 0; }
    static void Close(MSIHANDLE handle) { MsiCloseHandle(handle); }
};

using CScopedMsiHandle = CScopedResource<CMsiHandleTraits>;
