#include "tests/support/ProcessCounters.h"
#include <tlhelp32.h>
#include <psapi.h>

ProcessCounters ProcessCounters::Of(DWORD processId)
{
    ProcessCounters c;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 te{};
        te.dwSize = sizeof te;
        for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te))
            if (te.th32OwnerProcessID == processId) ++c.threads;
        CloseHandle(snapshot);
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process) {
        DWORD handles = 0;
        if (GetProcessHandleCount(process, &handles)) c.handles = handles;
        PROCESS_MEMORY_COUNTERS_EX pmc{};
        pmc.cb = sizeof pmc;
        if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
            c.privateBytes = pmc.PrivateUsage;
        CloseHandle(process);
    }
    return c;
}
