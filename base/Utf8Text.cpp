/*
 * Each direction calls the system twice, first to measure and then to fill a string of exactly
 * that size; explicit lengths keep embedded nulls and add no terminator.
 */
#include "base/Utf8Text.h"

#include <windows.h>

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    // One wide é measures n = 2 bytes.
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr) != n)
        return std::string();
    return out;
}

std::wstring WideFromUtf8(const std::string& text)
{
    // The system call rejects a length of zero, so empty text returns before it.
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n) != n)
        return std::wstring();
    return out;
}
