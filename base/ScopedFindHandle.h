#pragma once
// CScopedFindHandle: a FindFirstFile search, ended with FindClose (not CloseHandle, which
// does not free the search). FindFirstFile fails with INVALID_HANDLE_VALUE.
#include "base/ScopedResource.h"

#include <windows.h>

struct CFindHandleTraits
{
    using Type = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};

using CScopedFindHandle = CScopedResource<CFindHandleTraits>;
