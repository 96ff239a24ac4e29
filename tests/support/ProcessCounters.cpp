#include "tests/support/ProcessCounters.h"
#include <winternl.h>
#include <psapi.h>
#include <vector>

// Under Wine 8 GetProcessHandleCount is a stub that reports 0 and the thread snapshot of
// another process is unreliable, so the counts come from the system's process and handle
// lists (NtQuerySystemInformation), which Wine fills from its server.
namespace {

typedef LONG(NTAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemProcessInformation = 5;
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

QuerySystemInformationFn QueryFunction()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return reinterpret_cast<QuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
}

bool QuerySystem(ULONG infoClass, std::vector<unsigned char>& buffer)
{
    QuerySystemInformationFn query = QueryFunction();
    if (query == nullptr) return false;
    buffer.resize(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        LONG status = query(infoClass, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(needed > buffer.size() ? needed + 65536 : buffer.size() * 2);
            continue;
        }
        return status == 0;
    }
    return false;
}

unsigned CountHandlesOf(DWORD processId)
{
    std::vector<unsigned char> buffer;
    if (!QuerySystem(kSystemHandleInformation, buffer)) return 0;
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const HandleEntry* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
    unsigned own = 0;
    for (ULONG i = 0; i < count; ++i)
        if (entries[i].ownerPid == processId) ++own;
    return own;
}

} // namespace

ProcessCounters ProcessCounters::Of(DWORD processId)
{
    ProcessCounters c;
    std::vector<unsigned char> buffer;
    if (QuerySystem(kSystemProcessInformation, buffer)) {
        size_t offset = 0;
        for (;;) {
            const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
            if (reinterpret_cast<ULONG_PTR>(p->UniqueProcessId) == processId) {
                c.threads = p->NumberOfThreads;
                c.handles = p->HandleCount;
                c.privateBytes = p->PrivatePageCount;
                break;
            }
            if (p->NextEntryOffset == 0) break;
            offset += p->NextEntryOffset;
        }
    }
    if (unsigned listed = CountHandlesOf(processId)) c.handles = listed;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process) {
        DWORD handles = 0;
        if (c.handles == 0 && GetProcessHandleCount(process, &handles)) c.handles = handles;
        PROCESS_MEMORY_COUNTERS_EX pmc{};
        pmc.cb = sizeof pmc;
        if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
            // Wine may report no private usage; the page-file usage stands for it then.
            const size_t usage = pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
            if (usage > c.privateBytes) c.privateBytes = usage;
        }
        CloseHandle(process);
    }
    return c;
}
