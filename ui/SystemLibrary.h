#pragma once
// Libraries that only some actions need are loaded when first used, so that the program starts
// without them; always from the system folder, never by the default search order, which would
// take a DLL of that name from the program's folder (a portable copy unpacked in Downloads
// beside a planted DLL) or from the current folder.
#include <windows.h>

// The library of the system folder (it is never freed), or null.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The address of a function of a library of the system folder, or null.
FARPROC SystemLibraryFunction(const wchar_t* library, const char* function);
