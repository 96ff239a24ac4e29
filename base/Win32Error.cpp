/*
 * Puts the decimal code down first and appends the system's message only when there is one, so a
 * code without a message still yields its number.
 */
#include "base/Win32Error.h"
#include "base/ScopedLocalMem.h"

std::wstring Win32ErrorText(DWORD error)
{
    std::wstring text = std::to_wstring(error);
    CScopedLocalMem<wchar_t*> buffer; // FormatMessageW allocates it
    // FORMAT_MESSAGE_IGNORE_INSERTS: a system message with %1 inserts must not read arguments.
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.Receive()), 0, nullptr);
    const wchar_t* message = buffer.Get();
    if (length != 0 && message != nullptr) {
        // System messages end in a line break: "Access is denied.\r\n" drops two characters, and
        // the bracket closes right after the full stop.
        while (length > 0 &&
               (message[length - 1] == L'\n' || message[length - 1] == L'\r' || message[length - 1] == L' '))
            --length;
        text += L" (" + std::wstring(message, length) + L")";
    }
    return text;
}
