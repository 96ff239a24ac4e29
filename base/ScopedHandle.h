#pragma once
// Owners of kernel handles. Win32 marks "no handle" in two ways: CreateEvent, CreateThread,
// OpenProcess and most others fail with null, CreateFile and CreateToolhelp32Snapshot with
// INVALID_HANDLE_VALUE. Neither value is ever closed by either owner; the two differ only in
// what they hold when empty, so that code comparing with its API's failure value stays right:
//   CScopedHandle       empty is null                  (events, threads, processes, mutexes)
//   CScopedFileHandle   empty is INVALID_HANDLE_VALUE  (files, devices, snapshots)
#include "base/ScopedResource.h"

#include <windows.h>

struct CHandleTraits {
    using Type = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

struct CFileHandleTraits : CHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
};

using CScopedHandle = CScopedResource<CHandleTraits>;
using CScopedFileHandle = CScopedResource<CFileHandleTraits>;
