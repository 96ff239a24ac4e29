#pragma once
// What another process holds, for the soak runs: threads, handles, private memory, working
// set, address space, GDI and USER objects, and the processor time it has used.
//
// Handles: Wine 8 answers GetProcessHandleCount with 0, so the count is taken from the
// system's handle list (NtQuerySystemInformation, SystemHandleInformation), which Wine's
// server fills in for every process. Private memory is the process's private usage, or where
// that reads 0 (Wine, for another process) the sum of its committed private regions. GDI and
// USER objects read 0 under Wine (GetGuiResources is a stub there).
#include <windows.h>
#include <cstddef>
#include <string>

struct SoakCounters {
    unsigned threads = 0;
    unsigned handles = 0;
    size_t privateBytes = 0;
    size_t workingSet = 0;
    size_t virtualBytes = 0;
    unsigned gdiObjects = 0;
    unsigned userObjects = 0;

    // "threads 7, handles 112, private 3.40 MiB, working set 20.10 MiB, virtual 1.20 GiB"
    // (and ", GDI 40, USER 31" where those are known)
    std::string Describe() const;
};

class CProcessProbe {
public:
    // The process is not owned; it must stay valid while the probe is used.
    explicit CProcessProbe(HANDLE process = nullptr) : m_hProcess(process) {}
    void Attach(HANDLE process)
    {
        m_hProcess = process;
        m_nUnixPid = 0;
    }

    SoakCounters Sample() const;
    // User plus kernel time the process has used, in 100 ns units; false on failure.
    bool CpuTime(unsigned long long& time100ns) const;
    // The same as the Unix kernel counts it for the Wine process that runs the program
    // (Z:\proc\<pid>\stat, every thread's time, ended ones too); false where there is no such
    // process (not under Wine). Under Wine 8 GetProcessTimes on another process reads about
    // ten times what its threads used, so under Wine this is the figure to trust.
    bool UnixCpuTime(unsigned long long& time100ns);

    // The handles that process holds, from the system's handle list, by object type: "type 3: 12, type 7: 30, ..." (the type numbers are the
    // system's), for telling what kind of handle a leak is.
    static std::string HandleTypesOf(DWORD processId);

private:
    int FindUnixPid() const;

    HANDLE m_hProcess;
    int m_nUnixPid = 0;
};
