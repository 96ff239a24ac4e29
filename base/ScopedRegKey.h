#pragma once
// CScopedRegKey: an opened or created registry key, closed with RegCloseKey. RegOpenKeyEx
// leaves the key untouched on failure, SetupDiOpenDevRegKey returns INVALID_HANDLE_VALUE:
// neither null nor that value is closed. A predefined root (HKEY_LOCAL_MACHINE, ...) is never
// given to an owner: RegCloseKey on a root would drop the process's cached handle of it. A
// place that holds a root or an opened key holds a COwnedOrRootRegKey, with the root borrowed.
#include "base/OwnedOrBorrowed.h"
#include "base/ScopedResource.h"

#include <windows.h>

struct CRegKeyTraits {
    using Type = HKEY;
    static HKEY Empty() { return nullptr; }
    static bool IsValid(HKEY key) { return key != nullptr && key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE); }
    static void Close(HKEY key) { RegCloseKey(key); }
};

using CScopedRegKey = CScopedResource<CRegKeyTraits>;
using COwnedOrRootRegKey = COwnedOrBorrowed<CRegKeyTraits>;
