#include "ui/SystemLibrary.h"

#include <string>

HMODULE LoadSystemLibrary(const wchar_t* name)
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

FARPROC SystemLibraryFunction(const wchar_t* library, const char* function)
{
    HMODULE module = LoadSystemLibrary(library);
    return module && function ? GetProcAddress(module, function) : nullptr;
}
