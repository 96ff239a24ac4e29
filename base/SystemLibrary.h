#pragma once
// Libraries that only some actions need are loaded when first used, so that the programs start
// without them; always from the system folder, never by the default search order, which would
// take a DLL of that name from the program's folder (a portable copy unpacked in Downloads
// beside a planted DLL) or from the current folder.
#include <windows.h>

#include <string>

// The library of the system folder, or null. The caller frees it or keeps it loaded.
inline HMODULE LoadSystemLibrary(const wchar_t* name)
{
    if (!name) return nullptr;
    // LOAD_LIBRARY_SEARCH_SYSTEM32 needs the loader update of Windows 7 (KB2533623); without
    // it the call fails with ERROR_INVALID_PARAMETER, and the full path does the same.
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t system[MAX_PATH] = L"";
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(system, length) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A function of a loaded module as a pointer of its own type Fn, or null.
template <typename Fn> Fn ModuleFunction(HMODULE module, const char* function)
{
    // Through void*: a FARPROC does not convert to another function type directly.
    return module && function ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, function)))
                              : nullptr;
}

// A function of a library of the system folder, or null.
template <typename Fn> Fn SystemLibraryFunction(const wchar_t* library, const char* function)
{
    return ModuleFunction<Fn>(LoadSystemLibrary(library), function);
}

// From this call on, a library loaded by name alone, by the program or by system code for it
// (the open-file dialog's shell extensions, say), is taken from the system folder only. The
// programs call it first thing. SetDefaultDllDirectories comes with the same loader update of
// Windows 7 (KB2533623): without it the default order stays, and the result is false.
inline bool SearchLibrariesInSystemFolderOnly()
{
    using SetDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDirectories =
        ModuleFunction<SetDirectoriesFn>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    return setDirectories && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
