#pragma once
// CScopedGdiObj<T>: one GDI object the program created (HFONT, HBITMAP, HBRUSH, HPEN, HRGN),
// deleted with DeleteObject. A stock object is never created, so never held here; an object
// must be selected out of every DC before it is deleted (CScopedSelect does that first if it
// is declared after the object).
#include "base/ScopedResource.h"

#include <windows.h>

template <typename T> struct CGdiObjTraits : CNullIsEmpty<T> {
    static void Close(T obj) { DeleteObject(obj); }
};

template <typename T> using CScopedGdiObj = CScopedResource<CGdiObjTraits<T>>;
