/*
 * Measures what the connected but idle program costs, in processor time and in memory, and prints
 * it beside the figures of a bare window. Run connects, lets the program settle, takes thread
 * times on both sides of one measured stretch, then reads the memory and disconnects. The stretch
 * is kept in m_connected, from which the public IdleShare later builds its text, so Run has to
 * succeed in measuring before that text means anything. The bare window's figures are held by
 * reference and must outlive this object.
 */
#include "bench/IdleBench.h"

#include <windows.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchTools.h"
#include "base/ScopedHandle.h"
#include "base/SystemLibrary.h"

namespace {

// Processor time of each thread of the process, with its start address as an offset into the
// program's image, for finding a thread that spins (addr2line -e TavroUtility.exe 0x...).
struct ThreadCpu {
    DWORD id = 0;
    // Kernel and user time added together, in units of 100 ns.
    unsigned long long time100ns = 0;
    // Stays 0 when the start address or the image base could not be read, or when the thread
    // starts below the image.
    unsigned long long startOffset = 0;
};

std::vector<ThreadCpu> ThreadTimes(HANDLE process)
{
    std::vector<ThreadCpu> out;
    typedef LONG(NTAPI * QueryThreadFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    // Looked up at run time; when the function is not found, the threads are still listed with
    // their times, but with offset 0.
    auto query = ModuleFunction<QueryThreadFn>(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread");
    HMODULE exe = nullptr;
    DWORD needed = 0;
    // There is room for one handle, which receives the first module, the program's own image; its
    // handle is also the base address that the offsets are counted from.
    EnumProcessModules(process, &exe, sizeof exe, &needed);
    const DWORD pid = GetProcessId(process);
    CScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) return out;
    THREADENTRY32 te{};
    // Thread32First fails unless the structure's size is set beforehand.
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te)) {
        // A thread snapshot covers the whole system whatever process id it is given, so other
        // processes' threads are dropped here.
        if (te.th32OwnerProcessID != pid) continue;
        CScopedHandle t(OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID));
        // A thread may have ended since the snapshot was taken; it is then left out.
        if (!t.IsValid()) continue;
        ThreadCpu c;
        c.id = te.th32ThreadID;
        FILETIME cr{}, ex{}, k{}, u{};
        if (GetThreadTimes(t, &cr, &ex, &k, &u))
            c.time100ns = ((ULONGLONG(k.dwHighDateTime) << 32) | k.dwLowDateTime) +
                          ((ULONGLONG(u.dwHighDateTime) << 32) | u.dwLowDateTime);
        void* start = nullptr;
        // An image at 0x400000 and a start address of 0x401500 give offset 0x1500.
        if (query && query(t, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr) == 0 && exe &&
            reinterpret_cast<ULONG_PTR>(start) >= reinterpret_cast<ULONG_PTR>(exe))
            c.startOffset = reinterpret_cast<ULONG_PTR>(start) - reinterpret_cast<ULONG_PTR>(exe);
        out.push_back(c);
    }
    return out;
}

} // namespace

bool CIdleBench::Run()
{
    if (!m_driver.Connect()) return Failed("idle: connect");
    m_sim.WaitForFrame(0x21, 3000);
    // Keeps the work that follows a connection out of the measured stretch.
    Sleep(5000);
    const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
    const CUnixProcess server(CUnixProcess::FindServer());
    const auto threadsBefore = ThreadTimes(m_driver.App().Process());
    // Cleared right before the stretch, so that the keep-alives counted afterwards belong to it
    // and not to connecting.
    m_sim.ClearRecords();
    ProcessRest r;
    if (!MeasureRest(program, server, DWORD(m_seconds) * 1000, r)) return Failed("idle: the program's /proc entry");
    const auto threadsAfter = ThreadTimes(m_driver.App().Process());
    const size_t keepAlives = m_sim.FramesWithCode(0x2A).size();
    std::printf(
        "[bench] %-16s program %s + wineserver %s of one core, %.1f + %.1f thread switches/s (%u threads); bare "
        "window at rest %s + %s   (connected, idle, %.0f s, %zu keep-alives)\n",
        "idle cost", CpuText(r.ticks, r.seconds).c_str(), CpuText(r.serverTicks, r.seconds).c_str(),
        r.switchesPerSecond, r.serverSwitchesPerSecond, r.threads,
        CpuText(m_bareRest.ticks, m_bareRest.seconds).c_str(),
        CpuText(m_bareRest.serverTicks, m_bareRest.seconds).c_str(), r.seconds, keepAlives);
    std::printf("[bench] %-16s %s\n", "idle share", IdleShare(r).c_str());
    m_connected = r;
    for (const auto& a : threadsAfter) {
        // A thread that began during the stretch has no earlier entry, so its whole time counts; a
        // thread that ended meanwhile is not printed.
        unsigned long long was = 0;
        for (const auto& b : threadsBefore)
            if (b.id == a.id) was = b.time100ns;
        // Dividing by 1e4 turns units of 100 ns into milliseconds: 250000 units print as 25.0 ms.
        std::printf("[bench] idle thread %5lu: %7.1f ms, starts at image offset 0x%llx\n", a.id,
                    double(a.time100ns - was) / 1e4, a.startOffset);
    }
    // Read while still connected, and before MemoryRatio is called, since the ratio uses this
    // sample.
    program.Read(m_programMemory);
    std::printf(
        "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f); bare window %.1f MiB "
        "(%.1f, %.1f, %.1f); ratio %.2f (aim 1.5, %s)   (after connecting)\n",
        "memory", m_programMemory.rssKiB / 1024.0, m_programMemory.anonKiB / 1024.0, m_programMemory.fileKiB / 1024.0,
        m_programMemory.shmemKiB / 1024.0, m_bareMemory.rssKiB / 1024.0, m_bareMemory.anonKiB / 1024.0,
        m_bareMemory.fileKiB / 1024.0, m_bareMemory.shmemKiB / 1024.0, MemoryRatio(),
        MemoryRatio() <= 1.5 ? "met" : "not met");
    PrintMappings("program", program, 12);
    std::fflush(stdout);
    // A lost link keeps its pages enabled but closes the port: no keep-alive goes out then.
    if (!m_driver.PagesEnabled() || keepAlives == 0) return Failed("idle: the connection was lost");
    m_driver.Disconnect();
    return true;
}

// The idle figure: the program and the wineserver connected, less what the server costs
// with the bare window alone at rest (the simulator's side of the keep-alives stays in it).
std::string CIdleBench::IdleShare(const ProcessRest& r) const
{
    // If program and server together took 0.40 % and the server with the bare window 0.15 %, the
    // share is 0.25 % and the aim is met. The two stretches may differ in length because
    // percentages are subtracted, not ticks. The result can fall below zero when the server was
    // busier in the bare stretch.
    const double share = r.Percent(r.ticks + r.serverTicks) - m_bareRest.ServerPercent();
    // One tick of each stretch, the coarser one first.
    const double resolution = std::max(r.Percent(1), m_bareRest.Percent(1));
    char text[300];
    snprintf(text, sizeof text,
             "program + wineserver %llu ticks in %.0f s, less the wineserver with the bare window %llu ticks in "
             "%.0f s: %.*f %% of one core (one tick is %.3f %%); aim 0.3 %%, %s",
             r.ticks + r.serverTicks, r.seconds, m_bareRest.serverTicks, m_bareRest.seconds, DigitsOf(resolution),
             share, resolution,
             resolution > 0.3 ? "not judged (one tick is above it: a longer stretch is needed)"
                              : (share <= 0.3 ? "met" : "not met"));
    return text;
}

double CIdleBench::MemoryRatio() const
{
    // A bare sample of 0 is replaced by 1 KiB to avoid dividing by zero; 45000 KiB against 30000
    // KiB gives 1.5, which still meets the aim.
    return double(m_programMemory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1);
}
