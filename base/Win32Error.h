#pragma once
// The text of a Win32 error code, for traces and test messages: "5 (Access is denied.)".
#include <windows.h>
#include <string>

std::wstring Win32ErrorText(DWORD error);
inline std::wstring LastErrorText()
{
    return Win32ErrorText(GetLastError());
}
