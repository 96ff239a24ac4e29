#include "settings/MacText.h"

namespace {
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}
} // namespace

uint8_t MacByteFromText(const std::wstring& text)
{
    const size_t n = text.size() < kMacTextChars ? text.size() : kMacTextChars;
    size_t i = 0;
    while (i < n && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // At most two digits are read, so the value never overflows. A "0x" prefix needs a
    // digit after it, which the two characters cannot hold: "0x" reads as the 0 alone,
    // as it does for wcstol.
    unsigned value = 0;
    for (int d; i < n && (d = HexDigit(text[i])) >= 0; ++i) value = value * 16 + static_cast<unsigned>(d);
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xFF);
}

std::wstring MacTextFromByte(uint8_t value)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    return std::wstring{kDigits[value >> 4], kDigits[value & 0x0F]};
}
