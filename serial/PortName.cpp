#include "serial/PortName.h"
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
        if (number > INT_MAX) return 0;
    }
    return int(number);
}
