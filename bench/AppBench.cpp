// Benchmarks of the whole program, in one run, against the simulated controller on a line
// paced at 9600 baud (COM100/101), the only port the program finds.
// Every figure is printed with its limit and the ratio figure / limit:
//   start-up         process start to the main window visible with its language applied
//                    (tab 0's label is set), against 1000 ms;
//   connect latency  the Connect click to the settings page usable (every control enabled
//                    and filled, the lamps' images showing the status, as read from the
//                    controls), against the line time of the identity, settings and status
//                    exchanges (206 bytes, 10 bits each); printed as line time / latency too.
//                    With it, per connect, when the lamps show the status on the screen
//                    (pixels), and the apply cost: the settings reply's last byte leaving the
//                    simulator to the window answering once the pages are enabled, and how
//                    long the window's thread was busy from that reply on (paints included);
//   firmware upload  a 32 KiB image in 256-byte blocks, Upgrade pressed to the last block
//                    acknowledged, against the line time of everything that crosses the line;
//   idle cost        the connected, idle program's processor time over 60 s, in percent of
//                    one core, against 1 %.
// Then, with --apply-traces N (3; 0 skips it), N more connects of a program started with
// /debug, whose trace lines of applying the connection (each part's time) are read through the
// system's debug-output buffer and printed, each with when it came after the settings reply.
// Options: --startups N, --connects N, --idle-seconds S, --skip-upload, --apply-traces N.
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

#include "bench/ConnectView.h"
#include "bench/DebugOutputListener.h"
#include "bench/WindowBusyProbe.h"
#include "base/ScopedHandle.h"
#include "resources/Resource.h"
#include "serial/PortDiscovery.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/soak/SoakDriver.h"
#include "tests/soak/SoakLine.h"

namespace {

constexpr int kControllerAppPort = 100;
constexpr int kControllerSimPort = 101;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
constexpr double kByteMs = kBitsPerByte * 1000.0 / kBaud;
// Identity 6 + 30, settings read 12 + 139, status 7 + 12.
constexpr int kConnectBytes = 6 + 30 + 12 + (12 + 127) + 7 + 12;
// What the controller has sent once the settings reply is out: the identity and settings replies.
constexpr size_t kRepliesBeforeApply = 30 + 12 + 127;
constexpr size_t kStatusReplyBytes = 12;
// The controller's status while connecting: channels 1 and 8 on, so that the lamps show
// when the status has been applied.
const CControllerModel::Status kConnectStatus = {0x00, 0, 0, 0, 0x08, 0x01};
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
    int applyTraces = 3;
};

// One connect, each time in milliseconds after the click.
struct ConnectSample {
    double identityRequest = -1, settingsRequest = -1, statusRequest = -1;   // complete on the line
    double settingsReply = -1;   // its last byte left the simulator
    double statusReply = -1;     // the status reply's last byte left the simulator
    double applied = -1;         // the pages enabled and the window answering
    double usable = -1;          // everything shown, as the controls hold it (ConnectView::PagesShow)
    double onScreen = -1;        // the lamps showing the status on the screen
    double busy = 0;             // the window's thread busy from the settings reply on
    double longest = 0;          // its longest stretch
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
double WaitTime(const std::function<bool()>& pred, DWORD timeoutMs, DWORD pollMs = 5)
{
    const double end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        if (pred()) return NowMs();
        Sleep(pollMs);
    }
    return -1;
}

// Waits until no window of the program waits to be painted and the window answers WM_NULL
// within 20 ms three times in a row, so that a measurement starts with the window's thread at
// rest: a disconnect's refresh and repaint go on for a while after its controls show the Idle
// look, and the repaint of the page's controls, one WM_PAINT each, leaves the window quick to
// answer between them.
bool WaitQuiet(HWND hWnd, const CConnectView* view = nullptr, DWORD timeoutMs = 10000)
{
    const double end = NowMs() + timeoutMs;
    int quick = 0;
    while (NowMs() < end) {
        const double t0 = NowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) return false;
        quick = NowMs() - t0 < 20.0 && !(view && view->PaintPending()) ? quick + 1 : 0;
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
    CScopedFileHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsValid()) return std::wstring();
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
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
    CScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) return out;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snapshot, &te); ok; ok = Thread32Next(snapshot, &te)) {
        if (te.th32OwnerProcessID != pid) continue;
        CScopedHandle t(OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID));
        if (!t.IsValid()) continue;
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
        out.push_back(c);
    }
    return out;
}

class CBench {
public:
    explicit CBench(const Options& o) : m_opt(o) {}

    int Run()
    {
        m_controller = std::make_unique<CSoakLine>(kControllerAppPort, kControllerSimPort, false, true);
        if (!m_controller->IsReady()) return Fail(m_controller->Error());
        // The connect latency is that of a controller on the only port: the search's first try.
        std::vector<uint8_t> ports;
        BuildPortList(ports);
        if (ports.size() != 1 || ports[0] != kControllerAppPort)
            return Fail("the port list is not COM" + std::to_string(kControllerAppPort) + " alone (" +
                        std::to_string(ports.size()) + " ports)");
        std::printf("[bench] line paced at 9600 baud, 10 bits per byte (%.4f ms per byte); COM%d is the only port\n",
                    kByteMs, kControllerAppPort);

        if (!StartUp()) return 1;
        if (!ConnectLatency()) return 1;
        if (m_opt.upload && !Upload()) return 1;
        if (!IdleCost()) return 1;
        m_driver->Close();
        if (m_opt.applyTraces > 0 && !ApplyTraces()) return 1;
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

    // Clicks Connect and follows the connection as the controller, the controls and the screen
    // show it. The settings reply is watched on the simulator's output (1 ms polls of its own
    // records); the program's window is asked only for the tab control's state, which the last
    // step changes first, then once to answer, then for the first lamp's image, then for
    // everything the pages show.
    // Every control is looked up beforehand: a lookup by id from another process asks Wine's
    // server, which the program shares, for every child of the page.
    bool MeasureConnect(CAppUnderTest& app, const CConnectView& view, const CControllerModel::Block& settings,
                        ConnectSample& s)
    {
        CSimulatorPort& sim = m_controller->Sim();
        const std::string lamps = CConnectView::LampsOf(kConnectStatus);
        const double simToBench = NowMs() - sim.NowMs();
        const double click = NowMs();
        if (!app.Click(IDC_BUTTON_CONNECT)) return !Fail("connect: no button");
        const double reply = WaitTime([&] { return sim.SentBytes().size() >= kRepliesBeforeApply; }, 15000, 1);
        if (reply < 0) return !Fail("connect: no settings reply");
        CWindowBusyProbe probe;
        probe.Start(app.MainWindow());
        // The poll runs while the program applies the connection, so it asks for the one state
        // that changes first; the answer to WM_NULL then comes once the apply is over.
        double applied = WaitTime([&] { return view.TabEnabled(); }, 5000, 1);
        DWORD_PTR result = 0;
        if (applied < 0 || !SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) ||
            !view.SentinelsEnabled())
            return !Fail("connect: the pages were not enabled");
        applied = NowMs();
        // The status is the last thing the page shows; its first lamp is asked for alone until
        // it changes, then everything is checked.
        std::string why;
        double usable = -1;
        const double end = NowMs() + 5000;
        while (usable < 0 && NowMs() < end) {
            const double t = NowMs();
            if (view.FirstLampChanged() && view.PagesShow(settings, lamps, why)) usable = t;
            else Sleep(1);
        }
        if (usable < 0) return !Fail("connect: the page is not usable: " + why + ", lamp images " + view.LampImages());
        const double onScreen = WaitTime([&] { return view.Lamps() == lamps; }, 5000, 2);
        if (onScreen < 0) return !Fail("connect: the lamps on the screen show " + view.Lamps());
        Sleep(150);   // the paints that are still due
        probe.Stop();
        s.settingsReply = reply - click;
        s.applied = applied - click;
        s.usable = usable - click;
        s.onScreen = onScreen - click;
        s.busy = probe.BusyMs(reply);
        s.longest = probe.LongestMs(reply);
        for (const SimFrame& f : sim.Frames()) {
            const double at = f.timeMs + simToBench - click;
            if (f.code == 0x26 && s.identityRequest < 0) s.identityRequest = at;
            if (f.code == 0x27 && s.settingsRequest < 0) s.settingsRequest = at;
            if (f.code == 0x21 && s.statusRequest < 0) s.statusRequest = at;
        }
        // The status reply's last byte: the write that brought the sent bytes past the
        // identity, settings and status replies.
        size_t sent = 0;
        for (const SimWrite& w : sim.Writes()) {
            sent += w.bytes;
            if (sent >= kRepliesBeforeApply + kStatusReplyBytes) {
                s.statusReply = w.timeMs + simToBench - click;
                break;
            }
        }
        return true;
    }

    bool ConnectLatency()
    {
        CSimulatorPort& sim = m_controller->Sim();
        sim.SetStatus(kConnectStatus);
        const CControllerModel::Block settings = sim.Settings();
        CConnectView view;
        if (!view.Find(m_driver->App())) return !Fail("connect: the pages' controls are missing");
        std::vector<ConnectSample> samples;
        const double limit = kConnectBytes * kByteMs;
        for (int i = 0; i < m_opt.connects; ++i) {
            sim.ClearRecords();
            Sleep(200);
            if (!WaitQuiet(m_driver->App().MainWindow(), &view)) return !Fail("connect: the window does not come to rest");
            ConnectSample s;
            if (!MeasureConnect(m_driver->App(), view, settings, s)) return false;
            samples.push_back(s);
            std::printf("[bench] connect %2d: %.1f ms; requests complete 0x26 %.1f, 0x27 %.1f, 0x21 %.1f; settings reply "
                        "out %.1f, pages enabled %.1f, status reply out %.1f, usable %.1f, lamps on the screen %.1f; "
                        "window busy %.1f ms after the reply (longest %.1f)\n",
                        i + 1, s.usable, s.identityRequest, s.settingsRequest, s.statusRequest, s.settingsReply, s.applied,
                        s.statusReply, s.usable, s.onScreen, s.busy, s.longest);
            if (!m_driver->Disconnect()) return !Fail("connect: disconnect");
        }
        auto values = [&](double (*f)(const ConnectSample&)) {
            std::vector<double> v;
            for (const ConnectSample& s : samples) v.push_back(f(s));
            return v;
        };
        auto median = [&](double (*f)(const ConnectSample&)) { return Median(values(f)); };
        const std::vector<double> latencies = values([](const ConnectSample& s) { return s.usable; });
        const std::vector<double> applies = values([](const ConnectSample& s) { return s.applied - s.settingsReply; });
        const double latency = Median(latencies);
        char note[200];
        snprintf(note, sizeof note, "median of %zu; %d bytes of identity, settings and status at 9600 baud; "
                 "line time / latency %.3f", samples.size(), kConnectBytes, limit / latency);
        Figure("connect latency", latency, "ms", limit, note);
        std::printf("[bench] connect latency  min %.1f ms, max %.1f ms; medians after the click: identity request %.1f, "
                    "settings request %.1f, settings reply out %.1f, status request %.1f, pages enabled %.1f, status "
                    "reply out %.1f\n",
                    *std::min_element(latencies.begin(), latencies.end()),
                    *std::max_element(latencies.begin(), latencies.end()),
                    median([](const ConnectSample& s) { return s.identityRequest; }),
                    median([](const ConnectSample& s) { return s.settingsRequest; }),
                    median([](const ConnectSample& s) { return s.settingsReply; }),
                    median([](const ConnectSample& s) { return s.statusRequest; }),
                    median([](const ConnectSample& s) { return s.applied; }),
                    median([](const ConnectSample& s) { return s.statusReply; }));
        const std::vector<double> screens = values([](const ConnectSample& s) { return s.onScreen; });
        std::printf("[bench] on the screen    the lamps show the status %.1f ms after the click, median (%.1f to %.1f); "
                    "line time / that %.3f\n",
                    Median(screens), *std::min_element(screens.begin(), screens.end()),
                    *std::max_element(screens.begin(), screens.end()), limit / Median(screens));
        std::printf("[bench] apply cost       %.1f ms median (%.1f to %.1f), the settings reply out to the pages enabled "
                    "and the window answering; the window busy %.1f ms median from the reply on (longest stretch %.1f)\n",
                    Median(applies), *std::min_element(applies.begin(), applies.end()),
                    *std::max_element(applies.begin(), applies.end()), median([](const ConnectSample& s) { return s.busy; }),
                    median([](const ConnectSample& s) { return s.longest; }));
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

    // The program's own account of applying a connection: started with /debug, it traces each
    // part's time (CMainForm::ApplyConnectionState and what it calls). Its other trace lines
    // (every frame, byte by byte) slow the connection down, so only the parts' times count.
    bool ApplyTraces()
    {
        CDebugOutputListener listener;
        if (!listener.Start()) return !Fail("apply traces: the debug-output buffer is taken");
        CAppUnderTest app;
        if (!app.Start({L"/debug"})) return !Fail("apply traces: " + app.Error());
        CConnectView view;
        if (!view.Find(app)) return !Fail("apply traces: the pages' controls are missing");
        CSimulatorPort& sim = m_controller->Sim();
        sim.SetStatus(kConnectStatus);
        for (int i = 0; i < m_opt.applyTraces; ++i) {
            if (!WaitQuiet(app.MainWindow(), &view)) return !Fail("apply traces: the window does not come to rest");
            sim.ClearRecords();
            listener.Take();
            const double click = NowMs();
            if (!app.Click(IDC_BUTTON_CONNECT)) return !Fail("apply traces: no button");
            const double reply = WaitTime([&] { return sim.SentBytes().size() >= kRepliesBeforeApply; }, 15000, 1);
            if (reply < 0 || WaitTime([&] { return view.SentinelsEnabled(); }, 5000) < 0)
                return !Fail("apply traces: the pages were not enabled");
            Sleep(500);
            std::printf("[bench] apply trace %d: settings reply out %.1f ms after the click\n", i + 1, reply - click);
            for (const auto& piece : listener.Take(app.ProcessId())) {
                if (piece.text.rfind("CMainForm::", 0) != 0 && piece.text.rfind("CTabPage", 0) != 0) continue;
                std::string line = piece.text;
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                std::printf("[bench]   +%6.1f ms  %s\n", piece.timeMs - reply, line.c_str());
            }
            app.Click(IDC_BUTTON_CONNECT);
            if (WaitTime([&] { return !IsWindowEnabled(app.Control(IDC_TAB_MAIN)); }, 8000) < 0)
                return !Fail("apply traces: disconnect");
        }
        app.Close();
        return true;
    }

    Options m_opt;
    std::unique_ptr<CSoakLine> m_controller;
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
        else if (a == L"--apply-traces") next(o.applyTraces);
        else {
            std::printf("usage: tavro_bench [--startups N] [--connects N] [--idle-seconds S] [--skip-upload] "
                        "[--apply-traces N]\n");
            return 2;
        }
    }
    o.startups = std::max(o.startups, 1);
    o.connects = std::max(o.connects, 1);
    o.idleSeconds = std::max(o.idleSeconds, 1);
    return CBench(o).Run();
}
