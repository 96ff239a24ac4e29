#pragma once
// CScopedFontMemResource: fonts added from memory with AddFontMemResourceEx (private to the
// process), removed with RemoveFontMemResourceEx.
#include "base/ScopedResource.h"

#include <windows.h>

struct CFontMemResourceTraits : CNullIsEmpty<HANDLE> {
    static void Close(HANDLE fonts) { RemoveFontMemResourceEx(fonts); }
};

using CScopedFontMemResource = CScopedResource<CFontMemResourceTraits>;
