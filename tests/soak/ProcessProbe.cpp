/*
 * Measures another process from outside through a handle it does not own. Sample gathers the
 * counts and sizes in one pass, falling back to a second source where the first reads 0, and
 * SoakCounters::Describe turns them into one line of text. Processor time comes either from
 * Windows (CpuTime) or from the Unix kernel's stat file (UnixCpuTime), which first needs the Unix
 * pid that FindUnixPid looks up.
 */
#include "tests/soak/ProcessProbe.h"
#include "tests/support/SystemInformation.h"
#include "tests/support/UnixProcFile.h"
#include "base/ScopedHandle.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// TH32CS_SNAPTHREAD takes in the threads of the whole system whatever pid is passed, so the owner
// is compared for each entry. Returns 0 if the snapshot fails.
unsigned ThreadsOf(DWORD processId)
{
    unsigned n = 0;
    CScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) return 0;
    THREADENTRY32 te{};
    // Thread32First fails unless dwSize is set beforehand.
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te))
        if (te.th32OwnerProcessID == processId) ++n;
    return n;
}

// Switches to GiB at exactly 2^30 bytes: 1572864 gives "1.50 MiB", 1610612736 gives "1.50 GiB".
std::string Size(size_t bytes)
{
    char text[32];
    if (bytes >= (size_t(1) << 30))
        snprintf(text, sizeof text, "%.2f GiB", double(bytes) / double(1 << 30));
    else
        snprintf(text, sizeof text, "%.2f MiB", double(bytes) / double(1 << 20));
    return text;
}

} // namespace

std::string SoakCounters::Describe() const
{
    char text[256];
    snprintf(text, sizeof text, "threads %u, handles %u, private %s, working set %s, virtual %s", threads, handles,
             Size(privateBytes).c_str(), Size(workingSet).c_str(), Size(virtualBytes).c_str());
    std::string out = text;
    // Wine answers GetGuiResources with 0; the counts are shown only where they are known.
    if (gdiObjects != 0 || userObjects != 0) {
        snprintf(text, sizeof text, ", GDI %u, USER %u", gdiObjects, userObjects);
        out += text;
    }
    return out;
}

std::string CProcessProbe::HandleTypesOf(DWORD processId)
{
    const std::vector<unsigned> perType = CSystemInformation::HandlesByTypeOf(processId);
    std::string text;
    // The index is the type number, so types without handles are skipped but still counted: {0, 0,
    // 5, 2} gives "type 2: 5, type 3: 2".
    for (size_t t = 0; t < perType.size(); ++t) {
        if (perType[t] == 0) continue;
        char item[32];
        snprintf(item, sizeof item, "%stype %d: %u", text.empty() ? "" : ", ", int(t), perType[t]);
        text += item;
    }
    return text;
}

// Without a process handle or a pid all counters stay 0. A figure that cannot be read also stays
// 0, so 0 may mean unknown.
SoakCounters CProcessProbe::Sample() const
{
    SoakCounters c;
    if (m_hProcess == nullptr) return c;
    const DWORD pid = GetProcessId(m_hProcess);
    if (pid == 0) return c;
    c.threads = ThreadsOf(pid);
    DWORD reported = 0;
    if (GetProcessHandleCount(m_hProcess, &reported) && reported != 0)
        c.handles = reported;
    else
        c.handles = CSystemInformation::HandleCountOf(pid);
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(m_hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
        c.privateBytes = pmc.PrivateUsage;
        c.workingSet = pmc.WorkingSetSize;
    }
    MEMORY_BASIC_INFORMATION mbi{};
    // Committed and reserved address space, summed region by region; Wine reports no
    // private usage for another process, so there the committed private regions stand for it.
    size_t committedPrivate = 0;
    // Each query describes the region at p, and the next one starts where that region ends: base
    // 0x10000 with size 0x2000 leads to 0x12000. The walk ends when VirtualQueryEx no longer fills
    // the structure, past the last user address.
    for (const char* p = nullptr; VirtualQueryEx(m_hProcess, p, &mbi, sizeof mbi) == sizeof mbi;) {
        if (mbi.State != MEM_FREE) c.virtualBytes += mbi.RegionSize;
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) committedPrivate += mbi.RegionSize;
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        // An address that does not advance, such as one that wraps round, would otherwise loop for
        // ever.
        if (next <= p) break;
        p = next;
    }
    if (c.privateBytes == 0) c.privateBytes = committedPrivate;
    c.gdiObjects = GetGuiResources(m_hProcess, GR_GDIOBJECTS);
    c.userObjects = GetGuiResources(m_hProcess, GR_USEROBJECTS);
    return c;
}

int CProcessProbe::FindUnixPid() const
{
    // The program's Wine process: its command line names the program's file, and it runs in
    // this prefix; of several, the one started last.
    wchar_t wide[MAX_PATH] = L"";
    DWORD chars = MAX_PATH;
    if (m_hProcess == nullptr || !QueryFullProcessImageNameW(m_hProcess, 0, wide, &chars)) return 0;
    const std::wstring image(wide, chars);
    // Only the file name is compared, so the folder may be spelled differently in the command
    // line: C:\app\tool.exe is looked for as tool.exe.
    const size_t slash = image.find_last_of(L"\\/");
    std::string name;
    for (wchar_t c : image.substr(slash == std::wstring::npos ? 0 : slash + 1)) name += char(c < 0x80 ? c : '?');
    return NewestProcessOfPrefix(
        [&](const std::string& commandLine) { return commandLine.find(name) != std::string::npos; });
}

bool CProcessProbe::UnixCpuTime(unsigned long long& time100ns)
{
    // The pid is kept between calls until Attach clears it; 0 means not found yet, so the next
    // call searches again.
    if (m_nUnixPid == 0) m_nUnixPid = FindUnixPid();
    if (m_nUnixPid == 0) return false;
    const std::vector<std::string> f = StatFields(ReadSmallFile("Z:\\proc\\" + std::to_string(m_nUnixPid) + "\\stat"));
    if (f.size() < 13) return false;
    // utime and stime (fields 14 and 15) in clock ticks of 10 ms (USER_HZ 100 on Linux).
    const unsigned long long ticks = strtoull(f[11].c_str(), nullptr, 10) + strtoull(f[12].c_str(), nullptr, 10);
    // One tick of 10 ms is 100000 units of 100 ns: utime 250 and stime 50 make 300 ticks, 30000000
    // units or 3 s.
    time100ns = ticks * 100000ull;
    return true;
}

bool CProcessProbe::CpuTime(unsigned long long& time100ns) const
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (m_hProcess == nullptr || !GetProcessTimes(m_hProcess, &created, &exited, &kernel, &user)) return false;
    // A FILETIME is a 64-bit count split into two halves; high 1 and low 0 is 4294967296 units,
    // about 429 s.
    auto value = [](const FILETIME& f) {
        return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    time100ns = value(kernel) + value(user);
    return true;
}
