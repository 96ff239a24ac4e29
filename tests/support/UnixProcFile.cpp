#include "tests/support/UnixProcFile.h"
#include "base/ScopedHandle.h"

#include <windows.h>

std::string ReadSmallFile(const std::string& path)
{
    CScopedFileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!h.IsValid()) return std::string();
    std::string text;
    char buffer[16384];
    DWORD got = 0;
    while (text.size() < (size_t(8) << 20) && ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

std::vector<std::string> StatFields(const std::string& stat)
{
    std::vector<std::string> fields;
    size_t p = stat.rfind(')');
    if (p == std::string::npos) return fields;
    for (p = p + 1; p < stat.size();) {
        while (p < stat.size() && stat[p] == ' ') ++p;
        size_t q = stat.find(' ', p);
        if (q == std::string::npos) q = stat.size();
        if (q > p) fields.push_back(stat.substr(p, q - p));
        p = q;
    }
    return fields;
}
