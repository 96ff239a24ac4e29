#pragma once
// CScopedMemDC: a DC made with CreateCompatibleDC, deleted with DeleteDC (a DC from GetDC
// is released instead: CScopedGetDC).
#include "base/ScopedResource.h"

#include <windows.h>

struct CMemDCTraits
{
    using Type = HDC;
    static HDC Empty() { return nullptr; }
    static bool IsValid(HDC dc) { return dc != nullptr; }
    static void Close(HDC dc) { DeleteDC(dc); }
};

using CScopedMemDC = CScopedResource<CMemDCTraits>;
