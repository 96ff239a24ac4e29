#pragma once
// CScopedLocalMem<T>: memory that a Win32 call allocated for the caller with LocalAlloc
// (FormatMessage with FORMAT_MESSAGE_ALLOCATE_BUFFER, CommandLineToArgvW, the security
// descriptor and ACL functions), freed with LocalFree.
#include "base/ScopedResource.h"

#include <windows.h>

template <typename T> struct CLocalMemTraits : CNullIsEmpty<T> {
    static void Close(T p) { LocalFree(reinterpret_cast<HLOCAL>(p)); }
};

template <typename T> using CScopedLocalMem = CScopedResource<CLocalMemTraits<T>>;
