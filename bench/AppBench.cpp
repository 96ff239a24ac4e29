// Benchmarks of the whole program, in one run, against the simulated controller on a line
// paced at 9600 baud (COM100/101; COM102 and COM104 are two further, silent ports behind it).
// Every figure is printed with its limit and the ratio figure / limit:
//   start-up         process start to the main window visible with its language applied
//                    (tab 0's label is set), against 1000 ms;
//   connect latency  the Connect click to the pages enabled, against the line time of the
//                    identity, settings and status exchanges (206 bytes, 10 bits each);
//   firmware upload  a 32 KiB image in 256-byte blocks, Upgrade pressed to the last block
//                    acknowledged, against the line time of everything that crosses the line;
//   idle cost        the connected, idle program's processor time over 60 s, in percent of
//                    one core, against 1 %.
// Options: --startups N, --connects N, --idle-seconds S, --skip-upload.
#include <windows.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/soak/SoakDriver.h"
#include "tests/soak/SoakLine.h"

namespace {

constexpr int kControllerAppPort = 100;
constexpr int kControllerSimPort = 101;
constexpr int kSilentPorts[2][2] = {{102, 103}, {104, 105}};
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
constexpr double kByteMs = kBitsPerByte * 1000.0 / kBaud;
// Identity 6 + 30, settings read 12 + 139, status 7 + 12.
constexpr int kConnectBytes = 6 + 30 + 12 + (12 + 127) + 7 + 12;
constexpr double kStartupLimitMs = 1000.0;
constexpr double kIdleLimitPercent = 1.0;
constexpr size_t kUploadBlocks = 128;
constexpr size_t kUploadPayload = 256;
constexpr uint32_t kUploadSeed = 0x9E3779B9u;

struct Options {
    int startups = 5;
    int connects = 10;
    int idleSeconds = 60;
    bool upload = true;
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double NowMs()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

void Figure(const char* name, double value, const char* unit, double limit, const char* limitNote)
{
    std::printf("[bench] %-16s %10.2f %-3s limit %10.2f %-3s ratio %6.3f   (%s)\n", name, value, unit, limit, unit,
                value / limit, limitNote);
    std::fflush(stdout);
}

// Polls pred every 5 ms (each poll asks Wine's server, which the program shares, so a finer
// poll would slow what it measures); the time (NowMs) when it first held, or -1.
double WaitTime(const std::function<bool()>& pred, DWORD timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        if (pred()) return NowMs();
        Sleep(5);
    }
    return -1;
}

// Waits until the program's window answers WM_NULL within 20 ms three times in a row, so that
// a measurement starts with the window's thread at rest (a disconnect's refresh and repaint
// go on for a while after its controls show the Idle look).
bool WaitQuiet(HWND hWnd, DWORD timeoutMs = 10000)
{
    const double end = NowMs() + timeoutMs;
    int quick = 0;
    while (NowMs() < end) {
        const double t0 = NowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) return false;
        quick = NowMs() - t0 < 20.0 ? quick + 1 : 0;
        if (quick >= 3) return true;
        Sleep(30);
    }
    return false;
}

std::wstring WriteTempFile(const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::wstring();
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size() ? path : std::wstring();
}

// Processor time of each thread of the process, with its start address as an offset into the
// program's image, for finding a thread that spins (addr2line -e TavroUtility.exe 0x...).
struct ThreadCpu {
    DWORD id = 0;
    unsigned long long time100ns = 0;
    unsigned long long startOffset = 0;
};

std::vector<ThreadCpu> ThreadTimes(HANDLE process)
{
    std::vector<ThreadCpu> out;
    typedef LONG(NTAPI * QueryThreadFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryThreadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    HMODULE exe = nullptr;
    DWORD needed = 0;
    EnumProcessModules(process, &exe, sizeof exe, &needed);
    const DWORD pid = GetProcessId(process);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te)) {
        if (te.th32OwnerProcessID != pid) continue;
        HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
        if (!t) continue;
        ThreadCpu c;
        c.id = te.th32ThreadID;
        FILETIME cr{}, ex{}, k{}, u{};
        if (GetThreadTimes(t, &cr, &ex, &k, &u))
            c.time100ns = ((ULONGLONG(k.dwHighDateTime) << 32) | k.dwLowDateTime) +
                          ((ULONGLONG(u.dwHighDateTime) << 32) | u.dwLowDateTime);
        void* start = nullptr;
        if (query && query(t, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr) == 0 && exe &&
            reinterpret_cast<ULONG_PTR>(start) >= reinterpret_cast<ULONG_PTR>(exe))
            c.startOffset = reinterpret_cast<ULONG_PTR>(start) - reinterpret_cast<ULONG_PTR>(exe);
        CloseHandle(t);
        out.push_back(c);
    }
    CloseHandle(snapshot);
    return out;
}

class CBench {
public:
    explicit CBench(const Options& o) : m_opt(o) {}

    int Run()
    {
        m_controller = std::make_unique<CSoakLine>(kControllerAppPort, kControllerSimPort, false, true);
        if (!m_controller->IsReady()) return Fail(m_controller->Error());
        for (const auto& p : kSilentPorts) {
            m_silent.push_back(std::make_unique<CSoakLine>(p[0], p[1], true));
            if (!m_silent.back()->IsReady()) return Fail(m_silent.back()->Error());
        }
        std::printf("[bench] line paced at 9600 baud, 10 bits per byte (%.4f ms per byte)\n", kByteMs);

        if (!StartUp()) return 1;
        if (!ConnectLatency()) return 1;
        if (m_opt.upload && !Upload()) return 1;
        if (!IdleCost()) return 1;
        m_driver->Close();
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

    bool StartUp()
    {
        std::vector<double> times;
        for (int i = 0; i < m_opt.startups; ++i) {
            m_driver = std::make_unique<CSoakDriver>();
            const double t0 = NowMs();
            if (!m_driver->Start()) return !Fail("start-up: " + m_driver->App().Error());
            double shown = WaitTime([&] { return !m_driver->App().TabLabel(IDC_TAB_MAIN, 0).empty(); }, 10000);
            if (shown < 0) return !Fail("start-up: tab 0 has no label");
            times.push_back(shown - t0);
            std::printf("[bench] start-up %d: %.1f ms\n", i + 1, shown - t0);
            if (i + 1 < m_opt.startups) {
                m_driver->Close();
                m_driver.reset();
                Sleep(300);
            }
        }
        Figure("start-up", Median(times), "ms", kStartupLimitMs, "median; process start to window shown with its language");
        std::printf("[bench] start-up         min %.1f ms, max %.1f ms over %zu starts\n",
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    times.size());
        return true;
    }

    bool ConnectLatency()
    {
        CSimulatorPort& sim = m_controller->Sim();
        std::vector<double> times;
        const double limit = kConnectBytes * kByteMs;
        for (int i = 0; i < m_opt.connects; ++i) {
            sim.ClearRecords();
            Sleep(200);
            // The three controls are looked up once; the poll then only asks their state.
            HWND tab = m_driver->App().Control(IDC_TAB_MAIN);
            HWND reset = m_driver->App().Control(IDC_BUTTON_FACTORYRESET);
            HWND systemId = m_driver->App().Control(IDC_EDIT_SYSTEMID);
            if (!WaitQuiet(m_driver->App().MainWindow())) return !Fail("connect: the window does not come to rest");
            const double click = sim.NowMs();
            const double t0 = NowMs();
            if (!m_driver->App().Click(IDC_BUTTON_CONNECT)) return !Fail("connect: no button");
            double enabled = WaitTime([&] { return IsWindowEnabled(tab) && IsWindowEnabled(reset) && IsWindowEnabled(systemId); }, 15000);
            if (enabled < 0) return !Fail("connect: the pages were not enabled");
            const double ms = enabled - t0;
            times.push_back(ms);
            sim.WaitForFrame(0x21, 3000);
            auto frames = sim.Frames();
            std::printf("[bench] connect %2d: %.1f ms;", i + 1, ms);
            for (const auto& f : frames)
                std::printf(" 0x%02X at %.1f", f.code, f.timeMs - click);
            std::printf(" (ms after the click, as the controller saw each request complete)\n");
            if (!m_driver->Disconnect()) return !Fail("connect: disconnect");
        }
        char note[160];
        snprintf(note, sizeof note, "median of %zu; %d bytes of identity, settings and status at 9600 baud",
                 times.size(), kConnectBytes);
        Figure("connect latency", Median(times), "ms", limit, note);
        std::printf("[bench] connect latency  min %.1f ms, max %.1f ms\n", *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()));
        return true;
    }

    bool Upload()
    {
        CSimulatorPort& sim = m_controller->Sim();
        const auto image =
            FirmwareImageBuilder::Make(kUploadBlocks, kUploadPayload, CControllerModel::kDefaultModelCode, kUploadSeed);
        const std::wstring path = WriteTempFile(L"tavro-bench-32k.bin", image);
        if (path.empty()) return !Fail("upload: no image file");
        sim.SetBootScript({});
        if (!m_driver->Connect()) return !Fail("upload: connect");
        if (!m_driver->ShowFirmwarePage()) return !Fail("upload: firmware page");
        if (!m_driver->ChooseFirmware(path)) return !Fail("upload: file choice");
        // Upgrade is pressed right after a keep-alive exchange: a keep-alive still waiting for
        // its reply when the boot loader takes the line would time out and close the port.
        sim.ClearRecords();
        if (!sim.WaitForFrame(0x2A, 5000)) {
            // The link was lost while the open-file dialog held the window (a keep-alive reply
            // that waits longer than 1 s for the window counts as missing): connect again.
            std::printf("[bench] upload: the link was lost while the file was chosen; connecting again\n");
            if (!m_driver->Disconnect() || !m_driver->Connect()) return !Fail("upload: reconnect");
            if (!m_driver->ShowFirmwarePage()) return !Fail("upload: firmware page");
            if (!m_driver->App().IsEnabled(IDC_FIRMWARE_BUTTON_START) && !m_driver->ChooseFirmware(path))
                return !Fail("upload: file choice");
            sim.ClearRecords();
            if (!sim.WaitForFrame(0x2A, 8000)) return !Fail("upload: no keep-alive");
        }
        Sleep(100);
        sim.ClearRecords();
        const double pressed = sim.NowMs();
        if (!m_driver->PressUpgrade()) return !Fail("upload: Upgrade");
        if (!sim.WaitForBootBlocks(kUploadBlocks, 120000))
            return !Fail("upload: " + std::to_string(sim.BootBlocks().size()) + " of " + std::to_string(kUploadBlocks) +
                         " blocks came" + (m_driver->Uploading() ? " (still uploading)" : " (the upload ended)"));
        HWND box = m_driver->App().FindMessageBox(15000);
        const double boxShown = sim.NowMs() - pressed;
        const auto blocks = sim.BootBlocks();
        // As bench/UploadBench.cpp measures it: from the entry request reaching the line to the
        // last acknowledge leaving it, on the simulator's clock (a chunk's time is when a real
        // line would have delivered its last byte).
        double entered = pressed;
        for (const auto& c : sim.RawChunks())
            if (!c.bytes.empty() && c.bytes[0] == 0xFE) {
                entered = c.timeMs - double(c.bytes.size()) * kByteMs;
                break;
            }
        const double done = blocks.back().timeMs + kByteMs - entered;
        const double wireBytes = 4.0 + double(image.size() - 1) + double(kUploadBlocks + 1);
        const double limit = wireBytes * kByteMs;
        char note[200];
        snprintf(note, sizeof note, "%zu blocks of %zu bytes + entry request + %zu reply bytes = %.0f bytes; efficiency %.3f",
                 kUploadBlocks, kUploadPayload + 2, kUploadBlocks + 1, wireBytes, limit / done);
        Figure("firmware upload", done, "ms", limit, note);
        std::printf("[bench] firmware upload  Upgrade pressed to the completion box: %.0f ms (with the 1000 ms wait of the "
                    "disconnect after the upload)\n", boxShown);
        size_t accepted = sim.AcceptedBootBlocks().size();
        if (accepted != kUploadBlocks) return !Fail("upload: " + std::to_string(accepted) + " blocks accepted");
        if (box) CAppUnderTest::AnswerMessageBox(box, IDOK);
        else std::printf("[bench] upload: no completion box\n");
        CAppUnderTest::WaitFor([&] { return m_driver->UploadEnded() && m_driver->IdleLook(); }, 10000);
        // The simulated controller restarts its application 2 s after the last block.
        CAppUnderTest::WaitFor([&] { return !sim.InBootLoader(); }, 10000);
        DeleteFileW(path.c_str());
        return true;
    }

    bool IdleCost()
    {
        CSimulatorPort& sim = m_controller->Sim();
        if (!m_driver->Connect()) return !Fail("idle: connect");
        sim.WaitForFrame(0x21, 3000);
        Sleep(5000);
        CProcessProbe& probe = m_driver->Probe();
        unsigned long long before = 0, after = 0, unixBefore = 0, unixAfter = 0;
        if (!probe.CpuTime(before)) return !Fail("idle: GetProcessTimes failed");
        const bool unixKnown = probe.UnixCpuTime(unixBefore);
        const auto threadsBefore = ThreadTimes(m_driver->App().Process());
        sim.ClearRecords();
        const double t0 = NowMs();
        Sleep(DWORD(m_opt.idleSeconds) * 1000);
        const double elapsed = NowMs() - t0;
        if (!probe.CpuTime(after)) return !Fail("idle: GetProcessTimes failed");
        const bool unixAgain = unixKnown && probe.UnixCpuTime(unixAfter);
        const auto threadsAfter = ThreadTimes(m_driver->App().Process());
        const double windowsPercent = double(after - before) / 1e4 / elapsed * 100.0;
        const double unixPercent = unixAgain ? double(unixAfter - unixBefore) / 1e4 / elapsed * 100.0 : -1;
        char note[200];
        snprintf(note, sizeof note, "%% of one core over %.0f s connected, %zu keep-alives; %s", elapsed / 1000.0,
                 sim.FramesWithCode(0x2A).size(),
                 unixAgain ? "as the Unix kernel counts the program's Wine process" : "GetProcessTimes");
        Figure("idle cost", unixAgain ? unixPercent : windowsPercent, "%", kIdleLimitPercent, note);
        if (unixAgain)
            std::printf("[bench] idle cost        GetProcessTimes reads %.2f %% (under Wine it overstates another "
                        "process's time)\n", windowsPercent);
        double threadSum = 0;
        for (const auto& a : threadsAfter) {
            unsigned long long was = 0;
            for (const auto& b : threadsBefore)
                if (b.id == a.id) was = b.time100ns;
            std::printf("[bench] idle thread %5lu: %7.1f ms, starts at image offset 0x%llx\n", a.id,
                        double(a.time100ns - was) / 1e4, a.startOffset);
            threadSum += double(a.time100ns - was) / 1e4;
        }
        std::printf("[bench] idle cost        the threads' own times add up to %.2f %%\n", threadSum / elapsed * 100.0);
        // A lost link keeps its pages enabled but closes the port: no keep-alive goes out then.
        if (!m_driver->PagesEnabled() || sim.FramesWithCode(0x2A).empty())
            return !Fail("idle: the connection was lost");
        m_driver->Disconnect();
        return true;
    }

    Options m_opt;
    std::unique_ptr<CSoakLine> m_controller;
    std::vector<std::unique_ptr<CSoakLine>> m_silent;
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
        if (a == L"--startups") next(o.startups);
        else if (a == L"--connects") next(o.connects);
        else if (a == L"--idle-seconds") next(o.idleSeconds);
        else if (a == L"--skip-upload") o.upload = false;
        else {
            std::printf("usage: tavro_bench [--startups N] [--connects N] [--idle-seconds S] [--skip-upload]\n");
            return 2;
        }
    }
    o.startups = std::max(o.startups, 1);
    o.connects = std::max(o.connects, 1);
    o.idleSeconds = std::max(o.idleSeconds, 1);
    return CBench(o).Run();
}
