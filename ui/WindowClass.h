#pragma once
// Registration of window classes made at run time.
#include <windows.h>
#include <string>

// Registers (once per distinct combination) a window class with the given class style,
// cursor, background brush and icon and the default window procedure, and returns its
// name; an empty name when registration failed.
std::wstring RegisterPlainWindowClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                      HICON icon = nullptr);
