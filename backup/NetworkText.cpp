/*
 * Converts numbers, IP addresses and MAC addresses between text and bytes. The parsers work on
 * local copies and set the output only on success, so a rejected text leaves the caller's value as
 * it was.
 */
#include "backup/NetworkText.h"
#include <cstdio>

bool ParseDecimal(const std::string& text, int& out)
{
    // Nine digits reach 999999999 at most, below the int limit, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool ParseIpAddress(const std::string& text, std::array<uint8_t, 4>& out)
{
    std::array<uint8_t, 4> octets{};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', at);
        const bool last = i == 3;
        // The first three parts must be followed by a dot and the fourth must not: "1.2.3" fails
        // at the third part, "1.2.3.4.5" at the fourth.
        if (last != (dot == std::string::npos)) return false;
        const std::string part = text.substr(at, last ? std::string::npos : dot - at);
        int value = 0;
        // The length limit turns away padded forms such as "0001"; an empty part fails in
        // ParseDecimal.
        if (part.size() > 3 || !ParseDecimal(part, value) || value > 255) return false;
        octets[i] = static_cast<uint8_t>(value);
        at = dot + 1;
    }
    out = octets;
    return true;
}

std::string FormatIpAddress(const uint8_t octets[4])
{
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(octets[0]), unsigned(octets[1]), unsigned(octets[2]),
             unsigned(octets[3]));
    return text;
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool ParseMacAddress(const std::string& text, std::array<uint8_t, 6>& out)
{
    // "xx:xx:xx:xx:xx:xx": 17 characters, one separator kind throughout.
    if (text.size() != 17) return false;
    const char separator = text[2];
    if (separator != ':' && separator != '-') return false;
    std::array<uint8_t, 6> bytes{};
    for (int i = 0; i < 6; ++i) {
        // Each pair starts three characters after the last; the sixth is at 15 and 16, the end of
        // the text.
        const size_t at = static_cast<size_t>(i) * 3;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return false;
        if (i < 5 && text[at + 2] != separator) return false;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    out = bytes;
    return true;
}

std::string FormatMacAddress(const uint8_t bytes[6])
{
    char text[18];
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(bytes[0]), unsigned(bytes[1]),
             unsigned(bytes[2]), unsigned(bytes[3]), unsigned(bytes[4]), unsigned(bytes[5]));
    return text;
}
