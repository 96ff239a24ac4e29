/*
 * Turns the text that Windows keeps about a device into port numbers, USB ids and serial numbers,
 * and recognises Bluetooth serial ports. The functions share no state and report failure through
 * their result. One case-blind search serves the USB and Bluetooth rules, and the serial number
 * parser first runs the USB id parser, so an id without both a vendor and a product number never
 * yields a serial.
 */
#include "serial/PortName.h"
#include <cwctype>
#include <string>
#include <climits>

int ParseComPortName(const std::wstring& name)
{
    // Guarantees the three prefix characters and at least one character after them, so a bare
    // "COM" gives 0.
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
        // Checked after each digit, so the 64-bit value cannot overflow however long the digits
        // run; 2147483648 gives 0.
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
    // A start beyond the end of the text fails this test at once and gives npos, so callers need
    // not check their offset.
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
    // Skips "VID_" and its four digits: in "USB\VID_0403&PID_6001" vid is 4 and the search resumes
    // at 12, the '&'.
    const size_t pid = FindIgnoringCase(hardwareId, L"PID_", vid + 8);
    if (pid == std::wstring::npos) return false;
    const int v = HexWord(hardwareId, vid + 4);
    const int p = HexWord(hardwareId, pid + 4);
    // Both numbers are parsed before either output is written, so one bad half leaves the caller's
    // values alone.
    if (v < 0 || p < 0) return false;
    vendorId = v;
    productId = p;
    return true;
}

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix)
{
    // Cutting the text to the prefix's length leaves position 0 as the only possible match; a
    // shorter text gives npos.
    return FindIgnoringCase(text.substr(0, std::char_traits<wchar_t>::length(prefix)), prefix, 0) == 0;
}

// The serial part of an instance id as a USB driver writes it: letters, digits and a few
// marks, never the '&' of a part the system made up.
bool IsSerialText(const std::wstring& text)
{
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (c <= L' ' || c == L'&' || c == L'\\' || c == 0x7F) return false;
    return true;
}

} // namespace

std::wstring ParseUsbSerialNumber(const std::wstring& instanceId)
{
    const size_t first = instanceId.find(L'\\');
    if (first == std::wstring::npos) return std::wstring();
    const size_t second = instanceId.find(L'\\', first + 1);
    // In "USB\VID_0403&PID_6001\A12345" the backslashes are at 3 and 21, so 17 characters are
    // taken; without a second backslash npos takes the rest.
    const std::wstring device =
        instanceId.substr(first + 1, second == std::wstring::npos ? second : second - first - 1);
    int vendor = -1, product = -1;
    if (!ParseUsbIds(device, vendor, product)) return std::wstring();
    if (StartsWithIgnoringCase(instanceId, L"USB\\")) {
        if (second == std::wstring::npos) return std::wstring();
        const std::wstring serial = instanceId.substr(second + 1);
        return IsSerialText(serial) ? serial : std::wstring();
    }
    if (StartsWithIgnoringCase(instanceId, L"FTDIBUS\\")) {
        // VID_0403+PID_6001+SERIAL
        const size_t plus = device.find(L'+');
        // A missing first '+' is passed on as npos, since npos + 1 would wrap to 0 and search from
        // the start.
        const size_t serialAt = plus == std::wstring::npos ? plus : device.find(L'+', plus + 1);
        if (serialAt == std::wstring::npos) return std::wstring();
        const std::wstring serial = device.substr(serialAt + 1);
        // A further '+' means more fields than expected, and the id then gives no serial.
        return IsSerialText(serial) && serial.find(L'+') == std::wstring::npos ? serial : std::wstring();
    }
    return std::wstring();
}

bool IsBluetoothDeviceId(const std::wstring& deviceId)
{
    return StartsWithIgnoringCase(deviceId, L"BTHENUM\\") ||
           FindIgnoringCase(deviceId, L"{00001101-0000-1000-8000-00805F9B34FB}", 0) != std::wstring::npos;
}
