#include "tests/support/ProcessCounters.h"
#include "tests/support/SystemInformation.h"
#include <winternl.h>
#include <psapi.h>
#include <vector>

// Under Wine 8 GetProcessHandleCount is a stub that reports 0 and the thread snapshot of
// another process is unreliable, so the counts come from the system's process and handle
// lists, which Wine fills from its server.
ProcessCounters ProcessCounters::Of(DWORD processId)
{
    ProcessCounters c;
    std::vector<unsigned char> buffer;
    if (CSystemInformation::Read(CSystemInformation::kProcessList, buffer)) {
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
    if (unsigned listed = CSystemInformation::HandleCountOf(processId)) c.handles = listed;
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
