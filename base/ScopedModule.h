#pragma once
// CScopedModule: a library loaded with LoadLibrary, freed with FreeLibrary. Release() keeps
// it loaded for good (the functions looked up in it stay callable).
#include "base/ScopedResource.h"

#include <windows.h>

struct CModuleTraits : CNullIsEmpty<HMODULE> {
    static void Close(HMODULE module) { FreeLibrary(module); }
};

using CScopedModule = CScopedResource<CModuleTraits>;
