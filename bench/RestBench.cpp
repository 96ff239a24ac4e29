/*
 * Measures two idle stretches one after the other and prints them side by side. Each process is
 * started, left to settle and sampled through MeasureRest. The bare window is closed before the
 * program starts, so that neither adds to the wineserver's counts in the other's stretch. The
 * results stay in members for the accessors.
 */
#include "bench/RestBench.h"

#include <windows.h>

#include <cstdio>

#include "bench/BenchTools.h"
#include "bench/LaunchedProgram.h"

// Not connected, nothing happening: the bare window, then the program, each alone with
// the prefix's wineserver, after 5 s to settle. The bare window's memory too.
bool CRestBench::Run(CSoakDriver& driver)
{
    const DWORD ms = DWORD(m_seconds) * 1000;
    const int server = CUnixProcess::FindServer();
    // Not fatal: the run goes on with process id 0 for the server.
    if (server == 0) std::printf("[bench] at rest: the prefix's wineserver was not found\n");
    LaunchedProgram l;
    RECT where{};
    if (!Spawn(BesideThisProgram(L"BareWindow.exe"), L"", l) || WaitPainted(l, IDOK, 15000, where) < 0)
        return Failed("at rest: the bare window did not show");
    Sleep(5000);
    const CUnixProcess bare(CUnixProcess::FindProgram("BareWindow.exe"));
    ProcessRest b;
    if (!MeasureRest(bare, CUnixProcess(server), ms, b)) return Failed("at rest: the bare window's /proc entry");
    // Read while the window still runs, since its /proc entry goes with the process; the memory
    // ratio below needs it.
    bare.Read(m_bareMemory);
    PrintMappings("bare window", bare, 8);
    CloseLaunched(l);
    Sleep(300);

    if (!driver.Start()) return Failed("at rest: " + driver.App().Error());
    // The driver's probe of the window (WM_NULL every 100 ms) would be all there is to see.
    driver.Responsiveness().Stop();
    // Start-up work has to die down first, or it would be counted as activity at rest.
    Sleep(5000);
    const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
    ProcessRest p;
    if (!MeasureRest(program, CUnixProcess(server), ms, p)) return Failed("at rest: the program's /proc entry");
    CUnixProcess::Sample memory{};
    program.Read(memory);
    std::printf(
        "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f); bare window %.1f MiB; "
        "ratio %.2f   (not connected)\n",
        "memory at rest", memory.rssKiB / 1024.0, memory.anonKiB / 1024.0, memory.fileKiB / 1024.0,
        memory.shmemKiB / 1024.0, m_bareMemory.rssKiB / 1024.0,
        double(memory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1));
    PrintMappings("at rest", program, 8);
    // The aim is strict: a single thread switch of the program in the whole stretch makes it "not
    // met".
    std::printf(
        "[bench] %-16s program %s + wineserver %s of one core, %.1f + %.1f thread switches/s (%u threads); bare "
        "window %s + %s, %.1f + %.1f /s (%u threads)   (not connected, %.0f s each; aim: no wake-up of the "
        "program's own, %s)\n",
        "at rest", CpuText(p.ticks, p.seconds).c_str(), CpuText(p.serverTicks, p.seconds).c_str(), p.switchesPerSecond,
        p.serverSwitchesPerSecond, p.threads, CpuText(b.ticks, b.seconds).c_str(),
        CpuText(b.serverTicks, b.seconds).c_str(), b.switchesPerSecond, b.serverSwitchesPerSecond, b.threads, p.seconds,
        p.switchesPerSecond > 0 ? "not met" : "met");
    // Both stretches are stored only here, so a run that fails earlier leaves them as they were,
    // though m_bareMemory may already be new.
    m_bare = b;
    m_program = p;
    std::fflush(stdout);
    return true;
}
