#pragma once
// CScopedMemDC: a DC made with CreateCompatibleDC, deleted with DeleteDC (a DC from GetDC
// is released instead: CScopedGetDC).
#include "base/ScopedResource.h"

#include <windows.h>

struct CMemDCTraits : CNullIsEmpty<HDC> {
    static void Close(HDC dc) { DeleteDC(dc); }
};

using CScopedMemDC = CScopedResource<CMemDCTraits>;
