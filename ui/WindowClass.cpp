/*
 * Derives the class name from the style and the handle values, so an equal combination finds the
 * class registered earlier and gets its name back without a second registration.
 */
#include "ui/WindowClass.h"

#include <cwchar>

std::wstring RegisterPlainWindowClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    wchar_t name[96];
    std::swprintf(name, sizeof(name) / sizeof(name[0]), L"TavroWnd:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSW existing{};
    // Only whether the class exists matters; the details returned are not used.
    if (GetClassInfoW(module, name, &existing)) return name;
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassW(&wc)) return std::wstring();
    return name;
}
