#pragma once
// The byte a MAC address edit stands for. Windows-free.
#include <cstdint>
#include <string>

// Characters of a MAC edit that are looked at; anything after them is ignored.
constexpr size_t kMacTextChars = 2;

// The first kMacTextChars characters of text read as a hexadecimal number the way the C
// library's wcstol reads base 16: leading white space and one sign are accepted, reading
// stops at the first character that is not a hexadecimal digit, and no digit at all gives
// 0. The result is the low byte of that number (so "-1" gives 0xFF).
uint8_t MacByteFromText(const std::wstring& text);

// Two upper-case hexadecimal digits ("%02X").
std::wstring MacTextFromByte(uint8_t value);
