#include "tests/soak/ProcessProbe.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

namespace {

typedef LONG(NTAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);

struct HandleEntry {
    ULONG ownerPid;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

unsigned ThreadsOf(DWORD processId)
{
    unsigned n = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te))
        if (te.th32OwnerProcessID == processId) ++n;
    CloseHandle(snapshot);
    return n;
}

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

unsigned CProcessProbe::HandleCountOf(DWORD processId)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QuerySystemInformationFn>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                       : nullptr;
    if (query == nullptr) return 0;
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (size_t(256) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        break;
    }
    const HandleTable* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const size_t room = (buffer.size() - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
    const size_t count = table->count < room ? table->count : room;
    unsigned n = 0;
    for (size_t i = 0; i < count; ++i)
        if (table->entries[i].ownerPid == processId) ++n;
    return n;
}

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
        c.handles = HandleCountOf(pid);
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
    for (const char* p = nullptr; VirtualQueryEx(m_hProcess, p, &mbi, sizeof mbi) == sizeof mbi;) {
        if (mbi.State != MEM_FREE) c.virtualBytes += mbi.RegionSize;
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) committedPrivate += mbi.RegionSize;
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p) break;
        p = next;
    }
    if (c.privateBytes == 0) c.privateBytes = committedPrivate;
    c.gdiObjects = GetGuiResources(m_hProcess, GR_GDIOBJECTS);
    c.userObjects = GetGuiResources(m_hProcess, GR_USEROBJECTS);
    return c;
}

bool CProcessProbe::CpuTime(unsigned long long& time100ns) const
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (m_hProcess == nullptr || !GetProcessTimes(m_hProcess, &created, &exited, &kernel, &user)) return false;
    auto value = [](const FILETIME& f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    time100ns = value(kernel) + value(user);
    return true;
}
