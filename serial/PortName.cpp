/*
 * Parses device texts by plain character scans and reports failure through the return value: a
 * port name must match to its last character, while the USB ids may stand anywhere, vendor before
 * product.
 */
#include "serial/PortName.h"
#include <cwctype>
#include <string>
#include <climits>

int ParseComPortName(const std::wstring& name)
{
    if (name.size() <= 3) return 0;
    const wchar_t prefix[] = L"COM";
    for (size_t i = 0; i < 3; ++i) {
        wchar_t c = name[i];
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
        if (c != prefix[i]) return 0;
    }
    long long number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c < L'0' || c > L'9') return 0;
        number = number * 10 + (c - L'0');
        // Checked after each digit, so the value fits an int before the next multiplication and
        // long long cannot overflow, however long the name; leading zeros add nothing, "COM007"
        // gives 7.
        if (number > INT_MAX) return 0;
    }
    return int(number);
}

namespace {

// Four hexadecimal digits at text[at]; -1 when they are not there.
int HexWord(const std::wstring& text, size_t at)
{
    if (at + 4 > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const wchar_t c = text[i];
        int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                    : c >= L'a' && c <= L'f' ? c - L'a' + 10
                    : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                             : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

size_t FindIgnoringCase(const std::wstring& text, const wchar_t* part, size_t from)
{
    const size_t n = std::char_traits<wchar_t>::length(part);
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && std::towupper(text[i + k]) == std::towupper(part[k])) ++k;
        if (k == n) return i;
    }
    return std::wstring::npos;
}

} // namespace

bool ParseUsbIds(const std::wstring& hardwareId, int& vendorId, int& productId)
{
    const size_t vid = FindIgnoringCase(hardwareId, L"VID_", 0);
    if (vid == std::wstring::npos) return false;
    // Skips the tag and its four digits: in "USB\VID_0403&PID_6001" the vendor tag is at 4, so the
    // search resumes at 12 and finds 13.
    const size_t pid = FindIgnoringCase(hardwareId, L"PID_", vid + 8);
    if (pid == std::wstring::npos) return false;
    const int v = HexWord(hardwareId, vid + 4);
    const int p = HexWord(hardwareId, pid + 4);
    // Both words must parse before either output is written, so a failure changes neither.
    if (v < 0 || p < 0) return false;
    vendorId = v;
    productId = p;
    return true;
}
