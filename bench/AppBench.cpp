// Benchmarks of the whole program, in one run, against the simulated controller on a line
// paced at 9600 baud (COM100/101), the only port the program finds, and beside a bare window
// (bench/BareWindow.cpp: a minimal Win32 program with one dialog) under the same Wine where
// that applies:
//   start-up         spawn to the window painted with its language texts (the Connect
//                    button's text on the screen; the bare window's OK), program and bare
//                    window started alternately; with the steps of the program's own trace
//                    (/debug) after the spawn: process start, common controls, font, form
//                    and pages, registry, language file, first paint;
//   at rest          not connected: processor time and thread switches per second of the
//                    program's Wine process and of the prefix's wineserver, and of the bare
//                    window;
//   connect latency  the Connect click to the settings page filled, taken two ways in
//                    alternate connects, against the line time of the identity, settings and
//                    status exchanges (206 bytes, 10 bits each; printed as line time / latency
//                    too) and beside the status reply's last byte on the line (the simulator's
//                    clock): on the screen (bench/ConnectOnScreen.h: the pixels of every
//                    control that shows a setting equal a copy of it taken at rest, and the
//                    lamps show the status's colours), and by control state (every control
//                    enabled and filled, the lamps' images showing the status, as the controls
//                    hold it; bench/ConnectView.h), with the apply cost: the settings reply's
//                    last byte leaving the simulator to the window answering once the pages
//                    are enabled, and how long the window's thread was busy from that reply on.
//                    Beside them the paint floor: the connected page hidden and shown again
//                    from outside until the screen shows it as before, and the same paint
//                    forced at once (RDW_UPDATENOW);
//   idle cost        connected and idle over 60 s: the program's and the wineserver's
//                    processor time in percent of one core, thread switches per second;
//   memory           resident memory at rest and after connecting, beside the bare window's,
//                    with the largest mappings and anonymous regions of both;
//   firmware upload  a 32 KiB image in 256-byte blocks, Upgrade pressed to the last block
//                    acknowledged, against the line time of everything that crosses the line;
//                    then the memory again (the open-file dialog's libraries stay loaded).
// Then, with --apply-traces N (3; 0 skips it), N more connects of a program started with
// /debug, whose trace lines of the main form and the settings page (whatever the program
// traces while it applies a connection; none is required) are read through the system's
// debug-output buffer and printed, each with when it came after the settings reply.
// Processor time is counted by the kernel in ticks of 10 ms: each such figure is printed with
// its tick count.
// Options: --startups N, --start-traces N, --rest-seconds S, --connects N (each way),
// --paint-floors N (10), --idle-seconds S, --skip-upload, --apply-traces N.
#include <windows.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "bench/ConnectBench.h"
#include "bench/BareWindowIds.h"
#include "bench/DebugOutputListener.h"
#include "bench/UnixProcess.h"
#include "tests/support/DcPixels.h"
#include "tests/support/UnixProcFile.h"
#include "base/ScopedGetDC.h"
#include "base/ScopedHandle.h"
#include "base/SystemLibrary.h"
#include "resources/Resource.h"
#include "serial/PortDiscovery.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/soak/SoakDriver.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/UnansweredListener.h"

namespace {

constexpr int kControllerAppPort = 100;
constexpr int kControllerSimPort = 101;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
constexpr double kByteMs = kBitsPerByte * 1000.0 / kBaud;
constexpr size_t kUploadBlocks = 128;
constexpr size_t kUploadPayload = 256;
constexpr uint32_t kUploadSeed = 0x9E3779B9u;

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

std::wstring WriteTempFile(const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name;
    CScopedFileHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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
    auto query = ModuleFunction<QueryThreadFn>(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread");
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

// A process the benchmark started, with its Windows and its Unix side.
struct Launched {
    PROCESS_INFORMATION pi{};
    double spawnMs = 0; // NowMs right before CreateProcessW
};

bool Spawn(const std::wstring& exe, const std::wstring& args, Launched& out)
{
    const size_t slash = exe.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    out = Launched();
    out.spawnMs = NowMs();
    return CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &out.pi) != FALSE;
}

struct FindTop {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindTopProc(HWND w, LPARAM param)
{
    FindTop* f = reinterpret_cast<FindTop*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != f->pid || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != nullptr) return TRUE;
    f->found = w;
    return FALSE;
}

// The visible top-level window of the process, null while it has none.
HWND TopWindowOf(DWORD pid)
{
    FindTop f{pid, nullptr};
    EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

struct FindChild {
    int id;
    HWND found;
};

BOOL CALLBACK FindChildProc(HWND w, LPARAM param)
{
    FindChild* f = reinterpret_cast<FindChild*>(param);
    if (GetDlgCtrlID(w) != f->id) return TRUE;
    f->found = w;
    return FALSE;
}

HWND ChildById(HWND top, int id)
{
    FindChild f{id, nullptr};
    EnumChildWindows(top, FindChildProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Whether the screen shows a text in the button's rectangle r: dark pixels in the middle of
// its face (the band between its frame and focus rectangle), read from the screen in one copy.
bool TextOnScreen(const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 16 || h < 12) return false;
    const int x0 = r.left + w / 6, y0 = r.top + h / 3, cw = w - 2 * (w / 6), ch = h - 2 * (h / 3);
    const CScopedGetDC screen(nullptr);
    int dark = 0;
    for (COLORREF c : CopyDcPixels(screen, x0, y0, cw, ch))
        if (GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60) ++dark;
    return dark >= 4;
}

bool TextOnScreen(HWND button)
{
    RECT r{};
    return GetWindowRect(button, &r) && TextOnScreen(r);
}

// Closes a window the benchmark started and waits for its process to end.
void CloseLaunched(Launched& l)
{
    if (!l.pi.hProcess) return;
    if (HWND top = TopWindowOf(l.pi.dwProcessId)) PostMessageW(top, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(l.pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(l.pi.hProcess, 1);
        WaitForSingleObject(l.pi.hProcess, 5000);
    }
    CloseHandle(l.pi.hThread);
    CloseHandle(l.pi.hProcess);
    l.pi = PROCESS_INFORMATION{};
}

// The time after the spawn when the window shows the button's text, -1 when it did not in
// time; where the button lies on the screen.
double WaitPainted(const Launched& l, int buttonId, DWORD timeoutMs, RECT& where)
{
    HWND button = nullptr;
    const double shown = WaitTime(
        [&] {
            if (!button) {
                HWND top = TopWindowOf(l.pi.dwProcessId);
                button = top ? ChildById(top, buttonId) : nullptr;
            }
            return button && IsWindowVisible(button) && TextOnScreen(button);
        },
        timeoutMs);
    if (button) GetWindowRect(button, &where);
    return shown < 0 ? -1 : shown - l.spawnMs;
}

// After a window closed: its button's place is painted over, so that the next start, which
// opens its window in the same place, is not seen painted before it is (nothing repaints the
// screen beneath a closed window here: it keeps the window's last pixels).
bool WaitScreenCleared(const RECT& where)
{
    {
        const CScopedGetDC screen(nullptr);
        FillRect(screen, &where, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    return WaitTime([&] { return !TextOnScreen(where); }, 5000, 20) >= 0;
}

std::wstring BesideThisProgram(const wchar_t* file)
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, n);
    const size_t slash = self.find_last_of(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + file;
}

// The time in a trace line "... at 123.4 ms", -1 when it has none.
double TraceTime(const std::string& line)
{
    const size_t at = line.rfind(" at ");
    if (at == std::string::npos || line.find(" ms", at) == std::string::npos) return -1;
    return atof(line.c_str() + at + 4);
}

// What a process and the wineserver did over a stretch: processor time and thread switches.
// The kernel counts processor time in ticks of 10 ms, so a percentage is only as fine as one
// tick over the stretch: CpuText gives it with the tick count.
struct Rest {
    double seconds = 0;
    unsigned long long ticks = 0, serverTicks = 0;
    double switchesPerSecond = 0, serverSwitchesPerSecond = 0;
    unsigned threads = 0;
    double Percent(unsigned long long n) const
    {
        return seconds > 0 ? double(n) * 10.0 / (seconds * 1000.0) * 100.0 : 0;
    }
    double CpuPercent() const { return Percent(ticks); }
    double ServerPercent() const { return Percent(serverTicks); }
};

// "0.13 % (8 ticks)": a percentage of one core with no more digits than one tick of the
// stretch carries.
// The decimals that one tick of tickPercent carries: no more than that.
int DigitsOf(double tickPercent)
{
    int digits = 0;
    while (digits < 3 && tickPercent < 1.0 / std::pow(10.0, digits)) ++digits;
    return digits;
}

std::string CpuText(unsigned long long ticks, double seconds)
{
    const double tickPercent = seconds > 0 ? 1.0 / seconds : 100.0; // 10 ms of seconds * 1000 ms, in %
    char text[64];
    snprintf(text, sizeof text, "%.*f %% (%llu tick%s)", DigitsOf(tickPercent), double(ticks) * tickPercent, ticks,
             ticks == 1 ? "" : "s");
    return text;
}

bool MeasureRest(const CUnixProcess& program, const CUnixProcess& server, DWORD ms, Rest& r)
{
    CUnixProcess::Sample a{}, b{}, sa{}, sb{};
    if (!program.Read(a)) return false;
    server.Read(sa);
    const double t0 = NowMs();
    Sleep(ms);
    const double elapsed = NowMs() - t0;
    if (!program.Read(b)) return false;
    server.Read(sb);
    r.seconds = elapsed / 1000.0;
    r.ticks = b.cpuTicks - a.cpuTicks;
    r.serverTicks = sb.cpuTicks - sa.cpuTicks;
    r.switchesPerSecond = double(b.switches - a.switches) / r.seconds;
    r.serverSwitchesPerSecond = double(sb.switches - sa.switches) / r.seconds;
    r.threads = b.threads;
    return true;
}

void PrintMappings(const char* who, const CUnixProcess& p, size_t most)
{
    const auto groups = p.Mappings();
    std::printf("[bench] memory %-11s largest mappings (resident / private KiB):", who);
    for (size_t i = 0; i < groups.size() && i < most; ++i)
        std::printf("%s %s %llu/%llu", i ? "," : "", groups[i].name.c_str(), groups[i].rssKiB, groups[i].privateKiB);
    std::printf("\n");
    // The private memory without a file, region by region, with [heap] (the Unix side's malloc).
    std::printf("[bench] memory %-11s largest anonymous regions (resident KiB):", who);
    size_t shown = 0;
    for (const auto& g : p.Mappings(true)) {
        if (g.name.rfind("anonymous", 0) != 0 && g.name != "[heap]") continue;
        if (shown++ == most) break;
        std::printf("%s %s %llu", shown > 1 ? "," : "", g.name.c_str(), g.rssKiB);
    }
    std::printf("\n");
}

class CBench {
public:
    explicit CBench(const Options& o) : m_opt(o) {}

    int Run()
    {
        std::printf("[bench] load average at the start: %s\n", Uptime().c_str());
        // Start-up and rest need no controller, and the simulator's thread would share the
        // prefix's wineserver with what they measure.
        if (!StartUp()) return 1;
        if (!AtRest()) return 1;
        m_controller = std::make_unique<CEndToEndRig>(kControllerAppPort, kControllerSimPort);
        if (!m_controller->Open()) return Fail(m_controller->Error());
        // The connect latency is that of a controller on the only port: the search's first try.
        std::vector<uint8_t> ports;
        BuildPortList(ports);
        if (ports.size() != 1 || ports[0] != kControllerAppPort)
            return Fail("the port list is not COM" + std::to_string(kControllerAppPort) + " alone (" +
                        std::to_string(ports.size()) + " ports)");
        std::printf("[bench] line paced at 9600 baud, 10 bits per byte (%.4f ms per byte); COM%d is the only port\n",
                    kByteMs, kControllerAppPort);
        CConnectBench overCom(m_controller->Sim(), *m_driver);
        if (!overCom.Run(m_opt.connects, m_opt.paintFloors)) return 1;
        if (!OverTheNetwork(overCom.ScreenMedian())) return 1;
        // Idle and memory before the upload: its open-file dialog loads the shell's libraries
        // (and starts their threads), which stay in the process.
        if (!IdleCost()) return 1;
        if (m_opt.upload && !Upload()) return 1;
        m_driver->Close();
        if (m_opt.applyTraces > 0 && !CConnectBench(m_controller->Sim(), *m_driver).ApplyTraces(m_opt.applyTraces))
            return 1;
        Summary();
        std::printf("[bench] done\n");
        return 0;
    }

private:
    // The same connects to the same paced controller behind a serial server on the loopback,
    // raw and RFC 2217, the address typed into the target list: at least as fast as over the
    // COM port is the aim.
    bool OverTheNetwork(double comMedian)
    {
        const struct {
            const char* name;
            const wchar_t* scheme;
            SimNetMode mode;
        } forms[] = {{"raw TCP", L"", SimNetMode::Raw}, {"RFC 2217", L"rfc2217://", SimNetMode::Rfc2217}};
        for (const auto& form : forms) {
            CSimulatorPort server;
            if (server.StartTcp(0, form.mode, true) != 1) return Failed("the simulator's TCP server did not start");
            const std::wstring target = form.scheme + std::wstring(L"127.0.0.1:") + std::to_wstring(server.TcpPort());
            if (!m_driver->App().SetText(IDC_COMBO_TARGET, target)) return Failed("no target list");
            std::printf("[bench] the same controller behind a serial server over %s on the loopback, its serial "
                        "side paced at 9600 baud:\n",
                        form.name);
            CConnectBench overNet(server, *m_driver);
            if (!overNet.Run(m_opt.connects, 0)) return false;
            const double net = overNet.ScreenMedian();
            std::printf("[bench] connect over %s on the screen %.1f ms beside %.1f ms over the COM port: aim at "
                        "most as long, %s\n",
                        form.name, net, comMedian, MetText(net <= comMedian));
            std::fflush(stdout);
        }
        return AnswersDuringAnUnansweredAttempt() &&
               (m_driver->App().SetText(IDC_COMBO_TARGET, L"SERIAL") || Failed("no target list"));
    }

    // How long the window takes to answer while a connection attempt to an address that never
    // answers runs (the opening waits its 5 s off the window's thread): asked every 20 ms
    // until the attempt is told in the status line.
    bool AnswersDuringAnUnansweredAttempt()
    {
        CUnansweredListener unanswered;
        if (!unanswered.IsReady()) return Failed("no unanswered listener: " + unanswered.Error());
        CAppUnderTest& app = m_driver->App();
        const std::wstring target = L"rfc2217://127.0.0.1:" + std::to_wstring(unanswered.Port());
        if (!app.SetText(IDC_COMBO_TARGET, target) || !app.Click(IDC_BUTTON_CONNECT)) return Failed("no Connect");
        std::vector<double> answers;
        const double start = NowMs();
        while (NowMs() - start < 15000) {
            const double asked = NowMs();
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result))
                return Failed("the window did not answer within 5 s during a connection attempt");
            answers.push_back(NowMs() - asked);
            // Told: the target list is usable again.
            if (NowMs() - start > 1000 && app.IsEnabled(IDC_COMBO_TARGET)) break;
            Sleep(20);
        }
        const double longest = *std::max_element(answers.begin(), answers.end());
        std::printf("[bench] the window's answer while a connection attempt to an unanswered address runs (%.1f s, "
                    "%zu asks): median %.2f ms, longest %.2f ms: aim within 100 ms, %s\n",
                    (NowMs() - start) / 1000, answers.size(), Median(answers), longest, MetText(longest <= 100));
        std::fflush(stdout);
        return true;
    }

    int Fail(const std::string& why)
    {
        std::printf("[bench] FAILED: %s\n", why.c_str());
        std::fflush(stdout);
        return 1;
    }

    // The program and the bare window, started alternately: spawn to the button's text on the
    // screen. Then traced starts (/debug) of both, with the steps of their own trace lines.
    bool StartUp()
    {
        const std::wstring program = CAppUnderTest::ProgramFolder() + L"\\TavroUtility.exe";
        const std::wstring bare = BesideThisProgram(L"BareWindow.exe");
        std::vector<double> times, bareTimes;
        for (int i = 0; i < m_opt.startups; ++i) {
            for (int which = 0; which < 2; ++which) {
                Launched l;
                if (!Spawn(which == 0 ? program : bare, L"", l)) return !Fail("start-up: CreateProcessW failed");
                RECT where{};
                const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000, where);
                CloseLaunched(l);
                if (t < 0)
                    return !Fail(which == 0 ? "start-up: the program's window did not show its texts"
                                            : "start-up: the bare window did not show");
                if (!WaitScreenCleared(where)) return !Fail("start-up: the closed window stays on the screen");
                (which == 0 ? times : bareTimes).push_back(t);
                Sleep(300);
            }
            std::printf("[bench] start-up %d: the program %.1f ms, the bare window %.1f ms\n", i + 1, times.back(),
                        bareTimes.back());
        }
        const double median = Median(times), bareMedian = Median(bareTimes);
        std::printf(
            "[bench] %-16s %10.1f ms  bare window %8.1f ms  ratio (bare / program) %.3f, aim 0.6, %s   (median of %zu "
            "each, alternately; spawn to the window painted with its texts; program %.1f to %.1f, bare %.1f to %.1f)\n",
            "start-up", median, bareMedian, bareMedian / median, bareMedian / median >= 0.6 ? "met" : "not met",
            times.size(), *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
            *std::min_element(bareTimes.begin(), bareTimes.end()),
            *std::max_element(bareTimes.begin(), bareTimes.end()));
        m_startRatio = bareMedian / median;
        m_startMs = median;
        m_bareStartMs = bareMedian;
        std::fflush(stdout);
        return m_opt.startTraces <= 0 || StartTraces(program, bare);
    }

    bool StartTraces(const std::wstring& program, const std::wstring& bare)
    {
        CDebugOutputListener listener;
        if (!listener.Start()) return !Fail("start traces: the debug-output buffer is taken");
        // Per step (in the order of the first run), the times after the spawn of each run.
        std::vector<std::string> steps;
        std::map<std::string, std::vector<double>> at;
        for (int i = 0; i < m_opt.startTraces; ++i) {
            for (int which = 0; which < 2; ++which) {
                listener.Take();
                Launched l;
                if (!Spawn(which == 0 ? program : bare, L"/debug", l))
                    return !Fail("start traces: CreateProcessW failed");
                RECT where{};
                const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000, where);
                Sleep(200);
                const auto pieces = listener.Take(l.pi.dwProcessId);
                CloseLaunched(l);
                if (t < 0) return !Fail("start traces: no window");
                if (!WaitScreenCleared(where)) return !Fail("start traces: the closed window stays on the screen");
                const char* who = which == 0 ? "program" : "bare window";
                for (const auto& piece : pieces) {
                    std::string line = piece.text;
                    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                    const double when = TraceTime(line);
                    const bool startLine =
                        line.rfind("CMainApp::", 0) == 0 || line.rfind("CMainForm::FillLanguageList", 0) == 0 ||
                        line.rfind("CMainForm::OnLanguageSelChange", 0) == 0 ||
                        line.rfind("CMainForm::Create", 0) == 0 || line.rfind("CTabPageDEF::OnInitDialog", 0) == 0 ||
                        line.rfind("BareWindow", 0) == 0;
                    if (when < 0 || !startLine) continue;
                    const std::string step = std::string(who) + ": " + line.substr(0, line.rfind(" at "));
                    if (!at.count(step)) steps.push_back(step);
                    at[step].push_back(when - l.spawnMs);
                }
                const std::string end = std::string(who) + ": its texts on the screen";
                if (!at.count(end)) steps.push_back(end);
                at[end].push_back(t);
                Sleep(300);
            }
        }
        std::printf("[bench] start-up steps after the spawn, median of %d traced starts each (/debug):\n",
                    m_opt.startTraces);
        for (const std::string& step : steps) {
            const auto& v = at[step];
            std::printf("[bench]   %8.1f ms  (%.1f to %.1f)  %s\n", Median(v), *std::min_element(v.begin(), v.end()),
                        *std::max_element(v.begin(), v.end()), step.c_str());
        }
        std::fflush(stdout);
        return true;
    }

    // Not connected, nothing happening: the bare window, then the program, each alone with
    // the prefix's wineserver, after 5 s to settle. The bare window's memory too.
    bool AtRest()
    {
        const DWORD ms = DWORD(m_opt.restSeconds) * 1000;
        const int server = CUnixProcess::FindServer();
        if (server == 0) std::printf("[bench] at rest: the prefix's wineserver was not found\n");
        Launched l;
        RECT where{};
        if (!Spawn(BesideThisProgram(L"BareWindow.exe"), L"", l) || WaitPainted(l, IDOK, 15000, where) < 0)
            return !Fail("at rest: the bare window did not show");
        Sleep(5000);
        const CUnixProcess bare(CUnixProcess::FindProgram("BareWindow.exe"));
        Rest b;
        if (!MeasureRest(bare, CUnixProcess(server), ms, b)) return !Fail("at rest: the bare window's /proc entry");
        bare.Read(m_bareMemory);
        PrintMappings("bare window", bare, 8);
        CloseLaunched(l);
        Sleep(300);

        m_driver = std::make_unique<CSoakDriver>();
        if (!m_driver->Start()) return !Fail("at rest: " + m_driver->App().Error());
        // The driver's probe of the window (WM_NULL every 100 ms) would be all there is to see.
        m_driver->Responsiveness().Stop();
        Sleep(5000);
        const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
        Rest p;
        if (!MeasureRest(program, CUnixProcess(server), ms, p)) return !Fail("at rest: the program's /proc entry");
        CUnixProcess::Sample memory{};
        program.Read(memory);
        std::printf(
            "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f); bare window %.1f MiB; "
            "ratio %.2f   (not connected)\n",
            "memory at rest", memory.rssKiB / 1024.0, memory.anonKiB / 1024.0, memory.fileKiB / 1024.0,
            memory.shmemKiB / 1024.0, m_bareMemory.rssKiB / 1024.0,
            double(memory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1));
        PrintMappings("at rest", program, 8);
        std::printf(
            "[bench] %-16s program %s + wineserver %s of one core, %.1f + %.1f thread switches/s (%u threads); bare "
            "window %s + %s, %.1f + %.1f /s (%u threads)   (not connected, %.0f s each; aim: no wake-up of the "
            "program's own, %s)\n",
            "at rest", CpuText(p.ticks, p.seconds).c_str(), CpuText(p.serverTicks, p.seconds).c_str(),
            p.switchesPerSecond, p.serverSwitchesPerSecond, p.threads, CpuText(b.ticks, b.seconds).c_str(),
            CpuText(b.serverTicks, b.seconds).c_str(), b.switchesPerSecond, b.serverSwitchesPerSecond, b.threads,
            p.seconds, p.switchesPerSecond > 0 ? "not met" : "met");
        m_bareRest = b;
        m_programRest = p;
        std::fflush(stdout);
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
        snprintf(
            note, sizeof note,
            "%zu blocks of %zu bytes + entry request + %zu reply bytes = %.0f bytes; efficiency %.3f, aim 0.98, %s",
            kUploadBlocks, kUploadPayload + 2, kUploadBlocks + 1, wireBytes, limit / done,
            limit / done >= 0.98 ? "met" : "not met");
        Figure("firmware upload", done, "ms", limit, note);
        std::printf(
            "[bench] firmware upload  Upgrade pressed to the completion box: %.0f ms (with the 1000 ms wait of the "
            "disconnect after the upload)\n",
            boxShown);
        size_t accepted = sim.AcceptedBootBlocks().size();
        if (accepted != kUploadBlocks) return !Fail("upload: " + std::to_string(accepted) + " blocks accepted");
        if (box)
            CAppUnderTest::AnswerMessageBox(box, IDOK);
        else
            std::printf("[bench] upload: no completion box\n");
        CAppUnderTest::WaitFor([&] { return m_driver->UploadEnded() && m_driver->IdleLook(); }, 10000);
        // The simulated controller restarts its application 2 s after the last block.
        CAppUnderTest::WaitFor([&] { return !sim.InBootLoader(); }, 10000);
        DeleteFileW(path.c_str());
        CUnixProcess::Sample memory{};
        const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
        program.Read(memory);
        std::printf(
            "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f), %u threads   (after "
            "the upload: the open-file dialog's libraries and threads stay)\n",
            "memory", memory.rssKiB / 1024.0, memory.anonKiB / 1024.0, memory.fileKiB / 1024.0,
            memory.shmemKiB / 1024.0, memory.threads);
        PrintMappings("after upload", program, 8);
        return true;
    }

    bool IdleCost()
    {
        CSimulatorPort& sim = m_controller->Sim();
        if (!m_driver->Connect()) return !Fail("idle: connect");
        sim.WaitForFrame(0x21, 3000);
        Sleep(5000);
        const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
        const CUnixProcess server(CUnixProcess::FindServer());
        const auto threadsBefore = ThreadTimes(m_driver->App().Process());
        sim.ClearRecords();
        Rest r;
        if (!MeasureRest(program, server, DWORD(m_opt.idleSeconds) * 1000, r))
            return !Fail("idle: the program's /proc entry");
        const auto threadsAfter = ThreadTimes(m_driver->App().Process());
        const size_t keepAlives = sim.FramesWithCode(0x2A).size();
        std::printf(
            "[bench] %-16s program %s + wineserver %s of one core, %.1f + %.1f thread switches/s (%u threads); bare "
            "window at rest %s + %s   (connected, idle, %.0f s, %zu keep-alives)\n",
            "idle cost", CpuText(r.ticks, r.seconds).c_str(), CpuText(r.serverTicks, r.seconds).c_str(),
            r.switchesPerSecond, r.serverSwitchesPerSecond, r.threads,
            CpuText(m_bareRest.ticks, m_bareRest.seconds).c_str(),
            CpuText(m_bareRest.serverTicks, m_bareRest.seconds).c_str(), r.seconds, keepAlives);
        std::printf("[bench] %-16s %s\n", "idle share", IdleShare(r).c_str());
        m_connectedRest = r;
        for (const auto& a : threadsAfter) {
            unsigned long long was = 0;
            for (const auto& b : threadsBefore)
                if (b.id == a.id) was = b.time100ns;
            std::printf("[bench] idle thread %5lu: %7.1f ms, starts at image offset 0x%llx\n", a.id,
                        double(a.time100ns - was) / 1e4, a.startOffset);
        }
        program.Read(m_programMemory);
        std::printf(
            "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f); bare window %.1f MiB "
            "(%.1f, %.1f, %.1f); ratio %.2f (aim 1.5, %s)   (after connecting)\n",
            "memory", m_programMemory.rssKiB / 1024.0, m_programMemory.anonKiB / 1024.0,
            m_programMemory.fileKiB / 1024.0, m_programMemory.shmemKiB / 1024.0, m_bareMemory.rssKiB / 1024.0,
            m_bareMemory.anonKiB / 1024.0, m_bareMemory.fileKiB / 1024.0, m_bareMemory.shmemKiB / 1024.0, MemoryRatio(),
            MemoryRatio() <= 1.5 ? "met" : "not met");
        PrintMappings("program", program, 12);
        std::fflush(stdout);
        // A lost link keeps its pages enabled but closes the port: no keep-alive goes out then.
        if (!m_driver->PagesEnabled() || keepAlives == 0) return !Fail("idle: the connection was lost");
        m_driver->Disconnect();
        return true;
    }

    // The idle figure: the program and the wineserver connected, less what the server costs
    // with the bare window alone at rest (the simulator's side of the keep-alives stays in it).
    std::string IdleShare(const Rest& r) const
    {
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

    double MemoryRatio() const
    {
        return double(m_programMemory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1);
    }

    // The four figures beside the bare window, once more together.
    void Summary()
    {
        std::printf("[bench] summary (load average now %s):\n", Uptime().c_str());
        std::printf("[bench]   start-up       program %8.1f ms      bare window %8.1f ms      bare / program %.3f (aim "
                    "0.6, %s)\n",
                    m_startMs, m_bareStartMs, m_startRatio, m_startRatio >= 0.6 ? "met" : "not met");
        std::printf("[bench]   at rest        program %s + server %s, %.1f switches/s   bare window %s + %s, %.1f "
                    "switches/s\n",
                    CpuText(m_programRest.ticks, m_programRest.seconds).c_str(),
                    CpuText(m_programRest.serverTicks, m_programRest.seconds).c_str(), m_programRest.switchesPerSecond,
                    CpuText(m_bareRest.ticks, m_bareRest.seconds).c_str(),
                    CpuText(m_bareRest.serverTicks, m_bareRest.seconds).c_str(), m_bareRest.switchesPerSecond);
        std::printf("[bench]   idle connected %s\n", IdleShare(m_connectedRest).c_str());
        std::printf("[bench]   memory         program %8.1f MiB     bare window %8.1f MiB     program / bare %.2f (aim "
                    "1.5, %s)\n",
                    m_programMemory.rssKiB / 1024.0, m_bareMemory.rssKiB / 1024.0, MemoryRatio(),
                    MemoryRatio() <= 1.5 ? "met" : "not met");
        std::fflush(stdout);
    }

    Options m_opt;
    double m_startMs = 0, m_bareStartMs = 0, m_startRatio = 0;
    Rest m_bareRest, m_programRest, m_connectedRest;
    CUnixProcess::Sample m_bareMemory{}, m_programMemory{};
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
