#pragma once
// UTF-8 of a wide text, for the files the lowest floor writes itself (the support log, the
// crash report). A character that has no UTF-8 form (a lone surrogate) becomes U+FFFD.
#include <windows.h>

#include <string>

inline std::string Utf8OfWide(const std::wstring& text)
{
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], n, nullptr, nullptr);
    return out;
}
