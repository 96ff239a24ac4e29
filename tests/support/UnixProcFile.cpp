/*
 * Picks out a Unix process by walking the numbered folders of /proc. For each one
 * NewestProcessOfPrefix reads the command line, the environment and the stat line with
 * ReadSmallFile, and takes the start time from what StatFields splits off. An unreadable file
 * comes back empty, so a process that ends during the walk is normally passed over instead of
 * stopping it.
 */
#include "tests/support/UnixProcFile.h"
#include "base/ScopedFindHandle.h"
#include "base/ScopedHandle.h"

#include <windows.h>

#include <cstdlib>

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
    // The last bracket ends the name even if the name holds brackets itself: "7 (a) b) S 1" gives
    // "S" and "1".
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

int NewestProcessOfPrefix(const std::function<bool(const std::string& commandLine)>& test)
{
    char prefix[1024] = "";
    const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    // The whole entry of the environment, its terminator included.
    const std::string entry =
        n > 0 && n < sizeof prefix ? "WINEPREFIX=" + std::string(prefix) + std::string(1, '\0') : std::string();
    WIN32_FIND_DATAA fd{};
    CScopedFindHandle find(FindFirstFileA("Z:\\proc\\*", &fd));
    if (!find.IsValid()) return 0;
    int best = 0;
    unsigned long long bestStart = 0;
    do {
        // Folders of processes are named by their id; other entries of /proc are skipped.
        if (fd.cFileName[0] < '0' || fd.cFileName[0] > '9') continue;
        const std::string dir = std::string("Z:\\proc\\") + fd.cFileName;
        if (!test(ReadSmallFile(dir + "\\cmdline"))) continue;
        // The null at the end of entry keeps a prefix /w from matching /w2. With no entry,
        // processes of every prefix are considered.
        if (!entry.empty() && ReadSmallFile(dir + "\\environ").find(entry) == std::string::npos) continue;
        const std::vector<std::string> f = StatFields(ReadSmallFile(dir + "\\stat"));
        if (f.size() < 20) continue;
        // StatFields leaves out fields 1 and 2, so index 19 is field 19 + 3 = 22, the start time
        // counted from boot.
        const unsigned long long start = strtoull(f[19].c_str(), nullptr, 10); // field 22
        // The first match is taken whatever its start time; on equal times the one found earlier
        // stays.
        if (best == 0 || start > bestStart) {
            best = atoi(fd.cFileName);
            bestStart = start;
        }
    } while (FindNextFileA(find, &fd));
    return best;
}
