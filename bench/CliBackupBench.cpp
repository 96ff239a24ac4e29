// Console companion benchmark: `tavro-cli backup` of eight controllers given as eight --port
// targets, set beside the backup of one. Each controller is the simulator on a virtual COM pair
// of its own, paced at 9600 baud (10 bits per byte each way), so every backup waits for the
// same line time; the eight run side by side, one process each, and the aim is that they take
// at most 1.2 times as long as one.
//
//   cli_backup_bench [--runs N]
//
// The two kinds of run alternate, N of each (5), and their medians are compared; each run's
// files are checked to hold the backup of the controller named in them. COM110 to COM125 of the
// prefix are used: the program's end of controller k on COM(110 + 2k), its simulator on the
// port after it.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/TestText.h"

namespace {

constexpr int kControllers = 8;
constexpr int kFirstPort = 110;
constexpr double kAim = 1.2;

int AppPort(int k)
{
    return kFirstPort + 2 * k;
}

// The backup of the first `count` controllers; its wall time in ms, or -1 when it failed.
double Backup(int count, const std::wstring& file)
{
    std::vector<std::wstring> args = {L"backup", file};
    for (int k = 0; k < count; ++k) {
        args.push_back(L"--port");
        args.push_back(L"COM" + std::to_wstring(AppPort(k)));
    }
    const double start = NowMs();
    const CliResult r = CCliProcess::Run(args, 120000);
    const double elapsed = NowMs() - start;
    if (r.exitCode != 0) {
        Failed("backup of " + std::to_string(count) + ": " + r.Describe());
        return -1;
    }
    // Each file holds its own controller's model name.
    for (int k = 0; k < count; ++k) {
        const std::wstring name =
            count == 1 ? file : file.substr(0, file.size() - 5) + L"-COM" + std::to_wstring(AppPort(k)) + L".json";
        const std::string model = "SIM-BENCH-" + std::to_string(k);
        CScopedFileHandle h(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        char text[8192] = {};
        DWORD got = 0;
        if (!h.IsValid() || !ReadFile(h, text, sizeof text - 1, &got, nullptr) ||
            std::string(text, got).find(model) == std::string::npos) {
            Failed("the backup file " + Narrow(name) + " does not hold " + model);
            return -1;
        }
        DeleteFileW(name.c_str());
    }
    return elapsed;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--runs" && i + 1 < argc)
            runs = std::max(1, _wtoi(argv[++i]));
        else {
            std::printf("usage: cli_backup_bench [--runs N]\n");
            return 2;
        }
    }
    if (CCliProcess::ProgramPath().empty()) return Failed("TAVRO_BUILD_DIR is not set") ? 0 : 1;
    std::printf("[bench] load average %s\n", Uptime().c_str());

    std::vector<std::unique_ptr<CEndToEndRig>> rigs;
    for (int k = 0; k < kControllers; ++k) {
        rigs.push_back(std::make_unique<CEndToEndRig>(AppPort(k), AppPort(k) + 1, L"bench-failed-"));
        if (!rigs.back()->Open(true)) return Failed(rigs.back()->Error()) ? 0 : 1;
        rigs.back()->Sim().SetModelName("SIM-BENCH-" + std::to_string(k));
    }
    const std::wstring one = CCliProcess::TempFile(L"bench-one.json");
    const std::wstring eight = CCliProcess::TempFile(L"bench-eight.json");
    std::vector<double> ones, eights;
    for (int run = 0; run < runs; ++run) {
        const double a = Backup(1, one);
        const double b = Backup(kControllers, eight);
        if (a < 0 || b < 0) return 1;
        ones.push_back(a);
        eights.push_back(b);
        std::printf("[bench] run %d: one target %.0f ms, eight targets %.0f ms\n", run + 1, a, b);
        std::fflush(stdout);
    }
    const double ratio = Median(eights) / Median(ones);
    std::printf("[bench] backup of one target, median of %d: %.0f ms (%s)\n", runs, Median(ones), Range(ones).c_str());
    std::printf("[bench] backup of eight targets, median of %d: %.0f ms (%s)\n", runs, Median(eights),
                Range(eights).c_str());
    std::printf("[bench] eight / one: %.2f, aim at most %.1f: %s\n", ratio, kAim, MetText(ratio <= kAim));
    std::printf("[bench] load average %s\n", Uptime().c_str());
    return 0;
}
