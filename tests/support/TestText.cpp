/*
 * Converts in two passes, the first call measuring and the second filling a string of that size; a
 * failed measurement gives an empty string.
 */
#include "tests/support/TestText.h"

#include <windows.h>

std::string Narrow(const std::wstring& text)
{
    if (text.empty()) return std::string();
    // With an explicit length no terminator is counted, and nulls inside the text are kept.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n);
    return out;
}
