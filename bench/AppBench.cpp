// Benchmarks of the whole program, in one run, against the simulated controller on a line
// paced at 9600 baud (COM100/101), the only port the program finds, and beside a bare window
// (bench/BareWindow.cpp: a minimal Win32 program with one dialog) under the same Wine where
// that applies. Each figure is measured in a file of its own, in this order:
//   start-up         bench/StartUpBench.h: spawn to the window painted with its texts, and the
//                    steps of the program's own trace (/debug) after the spawn;
//   at rest          bench/RestBench.h: not connected, processor time and thread switches of
//                    the program and of the wineserver beside the bare window; memory at rest;
//   connect latency  bench/ConnectBench.h: the Connect click to the settings page filled, on
//                    the screen and by control state, against the line time, with the apply
//                    cost and the paint floor; then bench/NetworkConnectBench.h: the same over
//                    the network, and the window's answer during an unanswered attempt;
//   idle cost        bench/IdleBench.h: connected and idle, the program's and the wineserver's
//                    processor time and thread switches; memory after connecting;
//   firmware upload  bench/ProgramUploadBench.h: a 32 KiB image in 256-byte blocks, Upgrade
//                    pressed to the last block acknowledged, against the line time; memory.
// Then, with --apply-traces N (3; 0 skips it), N more connects of a program started with
// /debug, whose trace lines of the main form and the settings page (whatever the program
// traces while it applies a connection; none is required) are read through the system's
// debug-output buffer and printed, each with when it came after the settings reply
// (CConnectBench::ApplyTraces). Last, a summary of the figures set beside the bare window.
// Processor time is counted by the kernel in ticks of 10 ms: each such figure is printed with
// its tick count.
// Options: --startups N, --start-traces N, --rest-seconds S, --connects N (each way),
// --paint-floors N (10), --idle-seconds S, --skip-upload, --apply-traces N.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "bench/ConnectBench.h"
#include "bench/IdleBench.h"
#include "bench/NetworkConnectBench.h"
#include "bench/ProgramUploadBench.h"
#include "bench/RestBench.h"
#include "bench/StartUpBench.h"
#include "serial/PortDiscovery.h"
#include "sim/SimulatorPort.h"
#include "tests/soak/SoakDriver.h"
#include "tests/support/EndToEndRig.h"

namespace {

constexpr int kControllerAppPort = 100;
constexpr int kControllerSimPort = 101;

struct Options {
    int startups = 5;
    int startTraces = 3;
    int restSeconds = 20;
    int connects = 10;
    int idleSeconds = 60;
    bool upload = true;
    int applyTraces = 3;
    int paintFloors = 10;
};

class CBench {
public:
    explicit CBench(const Options& o) : m_opt(o) {}

    int Run()
    {
        std::printf("[bench] load average at the start: %s\n", Uptime().c_str());
        // Start-up and rest need no controller, and the simulator's thread would share the
        // prefix's wineserver with what they measure.
        CStartUpBench startUp(m_opt.startups, m_opt.startTraces);
        if (!startUp.Run()) return 1;
        CRestBench rest(m_opt.restSeconds);
        m_driver = std::make_unique<CSoakDriver>();
        if (!rest.Run(*m_driver)) return 1;
        m_controller = std::make_unique<CEndToEndRig>(kControllerAppPort, kControllerSimPort);
        if (!m_controller->Open()) return Fail(m_controller->Error());
        // The connect latency is that of a controller on the only port: the search's first try.
        std::vector<uint8_t> ports;
        BuildPortList(ports);
        if (ports.size() != 1 || ports[0] != kControllerAppPort)
            return Fail("the port list is not COM" + std::to_string(kControllerAppPort) + " alone (" +
                        std::to_string(ports.size()) + " ports)");
        std::printf("[bench] line paced at 9600 baud, 10 bits per byte (%.4f ms per byte); COM%d is the only port\n",
                    CSimulatorPort::kByteTimeMs, kControllerAppPort);
        CConnectBench overCom(m_controller->Sim(), *m_driver);
        if (!overCom.Run(m_opt.connects, m_opt.paintFloors)) return 1;
        if (!CNetworkConnectBench(*m_driver, m_opt.connects).Run(overCom.ScreenMedian())) return 1;
        // Idle and memory before the upload: its open-file dialog loads the shell's libraries
        // (and starts their threads), which stay in the process.
        CIdleBench idle(*m_driver, m_controller->Sim(), m_opt.idleSeconds, rest.Bare(), rest.BareMemory());
        if (!idle.Run()) return 1;
        if (m_opt.upload && !CProgramUploadBench(*m_driver, m_controller->Sim()).Run()) return 1;
        m_driver->Close();
        if (m_opt.applyTraces > 0 && !CConnectBench(m_controller->Sim(), *m_driver).ApplyTraces(m_opt.applyTraces))
            return 1;
        Summary(startUp, rest, idle);
        std::printf("[bench] done\n");
        return 0;
    }

private:
    int Fail(const std::string& why)
    {
        std::printf("[bench] FAILED: %s\n", why.c_str());
        std::fflush(stdout);
        return 1;
    }

    // The four figures beside the bare window, once more together.
    void Summary(const CStartUpBench& startUp, const CRestBench& rest, const CIdleBench& idle)
    {
        std::printf("[bench] summary (load average now %s):\n", Uptime().c_str());
        std::printf("[bench]   start-up       program %8.1f ms      bare window %8.1f ms      bare / program %.3f (aim "
                    "0.6, %s)\n",
                    startUp.ProgramMs(), startUp.BareMs(), startUp.Ratio(), startUp.Ratio() >= 0.6 ? "met" : "not met");
        std::printf("[bench]   at rest        program %s + server %s, %.1f switches/s   bare window %s + %s, %.1f "
                    "switches/s\n",
                    CpuText(rest.Program().ticks, rest.Program().seconds).c_str(),
                    CpuText(rest.Program().serverTicks, rest.Program().seconds).c_str(),
                    rest.Program().switchesPerSecond, CpuText(rest.Bare().ticks, rest.Bare().seconds).c_str(),
                    CpuText(rest.Bare().serverTicks, rest.Bare().seconds).c_str(), rest.Bare().switchesPerSecond);
        std::printf("[bench]   idle connected %s\n", idle.IdleShare().c_str());
        std::printf("[bench]   memory         program %8.1f MiB     bare window %8.1f MiB     program / bare %.2f (aim "
                    "1.5, %s)\n",
                    idle.ProgramMemory().rssKiB / 1024.0, rest.BareMemory().rssKiB / 1024.0, idle.MemoryRatio(),
                    idle.MemoryRatio() <= 1.5 ? "met" : "not met");
        std::fflush(stdout);
    }

    Options m_opt;
    std::unique_ptr<CEndToEndRig> m_controller;
    std::unique_ptr<CSoakDriver> m_driver;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto next = [&](int& value) {
            if (i + 1 < argc) value = _wtoi(argv[++i]);
        };
        if (a == L"--startups")
            next(o.startups);
        else if (a == L"--connects")
            next(o.connects);
        else if (a == L"--start-traces")
            next(o.startTraces);
        else if (a == L"--rest-seconds")
            next(o.restSeconds);
        else if (a == L"--idle-seconds")
            next(o.idleSeconds);
        else if (a == L"--skip-upload")
            o.upload = false;
        else if (a == L"--apply-traces")
            next(o.applyTraces);
        else if (a == L"--paint-floors")
            next(o.paintFloors);
        else {
            std::printf("usage: tavro_bench [--startups N] [--start-traces N] [--rest-seconds S] [--connects N] "
                        "[--paint-floors N] [--idle-seconds S] [--skip-upload] [--apply-traces N]\n");
            return 2;
        }
    }
    o.startups = std::max(o.startups, 1);
    o.connects = std::max(o.connects, 1);
    o.idleSeconds = std::max(o.idleSeconds, 1);
    o.restSeconds = std::max(o.restSeconds, 1);
    return CBench(o).Run();
}
