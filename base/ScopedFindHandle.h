#pragma once
// CScopedFindHandle: a FindFirstFile search, ended with FindClose (not CloseHandle, which
// does not free the search). FindFirstFile fails with INVALID_HANDLE_VALUE.
#include "base/ScopedHandle.h"

#include <windows.h>

struct CFindHandleTraits : CFileHandleTraits {
    static void Close(HANDLE h) { FindClose(h); }
};

using CScopedFindHandle = CScopedResource<CFindHandleTraits>;
