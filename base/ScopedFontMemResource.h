#pragma once
// CScopedFontMemResource: fonts added from memory with AddFontMemResourceEx (private to the
// process), removed with RemoveFontMemResourceEx.
#include "base/ScopedResource.h"

#include <windows.h>

struct CFontMemResourceTraits
{
    using Type = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE fonts) { return fonts != nullptr; }
    static void Close(HANDLE fonts) { RemoveFontMemResourceEx(fonts); }
};

using CScopedFontMemResource = CScopedResource<CFontMemResourceTraits>;
