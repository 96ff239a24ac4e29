#pragma once
// CScopedMappedView: a view of a file mapping (MapViewOfFile), unmapped with UnmapViewOfFile.
// The view keeps the mapping object alive by itself; its handle may be closed first.
#include "base/ScopedResource.h"

#include <windows.h>

struct CMappedViewTraits : CNullIsEmpty<void*> {
    static void Close(void* view) { UnmapViewOfFile(view); }
};

using CScopedMappedView = CScopedResource<CMappedViewTraits>;
