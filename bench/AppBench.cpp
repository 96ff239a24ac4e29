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
//   connect latency  the Connect click to the settings page usable (every control enabled
//                    and filled, the lamps' images showing the status, as read from the
//                    controls), against the line time of the identity, settings and status
//                    exchanges (206 bytes, 10 bits each); printed as line time / latency too.
//                    With it, per connect, when the lamps show the status on the screen
//                    (pixels), and the apply cost: the settings reply's last byte leaving the
//                    simulator to the window answering once the pages are enabled, and how
//                    long the window's thread was busy from that reply on (paints included);
//   idle cost        connected and idle over 60 s: the program's and the wineserver's
//                    processor time in percent of one core, thread switches per second;
//   memory           resident memory at rest and after connecting, beside the bare window's,
//                    with the largest mappings and anonymous regions of both;
//   firmware upload  a 32 KiB image in 256-byte blocks, Upgrade pressed to the last block
//                    acknowledged, against the line time of everything that crosses the line;
//                    then the memory again (the open-file dialog's libraries stay loaded).
// Then, with --apply-traces N (3; 0 skips it), N more connects of a program started with
// /debug, whose trace lines of applying the connection (each part's time) are read through the
// system's debug-output buffer and printed, each with when it came after the settings reply.
// Options: --startups N, --start-traces N, --rest-seconds S, --connects N, --idle-seconds S,
// --skip-upload, --apply-traces N.
#include <windows.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <algorithm>
#include <functional>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench/ConnectView.h"
#include "bench/BareWindowIds.h"
#include "bench/DebugOutputListener.h"
#include "bench/UnixProcess.h"
#include "bench/WindowBusyProbe.h"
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
};

// One connect, each time in milliseconds after the click.
struct ConnectSample {
    double identityRequest = -1, settingsRequest = -1, statusRequest = -1; // complete on the line
    double settingsReply = -1;                                             // its last byte left the simulator
    double statusReply = -1; // the status reply's last byte left the simulator
    double applied = -1;     // the pages enabled and the window answering
    double usable = -1;      // everything shown, as the controls hold it (ConnectView::PagesShow)
    double onScreen = -1;    // the lamps showing the status on the screen
    double busy = 0;         // the window's thread busy from the settings reply on
    double longest = 0;      // its longest stretch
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

// Whether the button shows a text on the screen: dark pixels in the middle of its face (the
// band between its frame and focus rectangle), read from the screen in one copy.
bool TextOnScreen(HWND button)
{
    RECT r{};
    if (!GetWindowRect(button, &r)) return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 16 || h < 12) return false;
    const int x0 = r.left + w / 6, y0 = r.top + h / 3, cw = w - 2 * (w / 6), ch = h - 2 * (h / 3);
    const CScopedGetDC screen(nullptr);
    int dark = 0;
    for (COLORREF c : CopyDcPixels(screen, x0, y0, cw, ch))
        if (GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60) ++dark;
    return dark >= 4;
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

// The time after the spawn when the window shows the button's text, -1 when it did not in time.
double WaitPainted(const Launched& l, int buttonId, DWORD timeoutMs)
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
    return shown < 0 ? -1 : shown - l.spawnMs;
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
struct Rest {
    double seconds = 0;
    double cpuPercent = 0, serverPercent = 0; // of one core
    double switchesPerSecond = 0, serverSwitchesPerSecond = 0;
    unsigned threads = 0;
};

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
    r.cpuPercent = double(b.cpuTicks - a.cpuTicks) * 10.0 / elapsed * 100.0;
    r.serverPercent = double(sb.cpuTicks - sa.cpuTicks) * 10.0 / elapsed * 100.0;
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

std::string Uptime()
{
    std::string text = ReadSmallFile("Z:\\proc\\loadavg");
    if (text.empty()) text = "?";
    std::string first3;
    int spaces = 0;
    for (char c : text) {
        if (c == ' ' && ++spaces == 3) break;
        first3 += c;
    }
    return first3;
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
        if (!ConnectLatency()) return 1;
        // Idle and memory before the upload: its open-file dialog loads the shell's libraries
        // (and starts their threads), which stay in the process.
        if (!IdleCost()) return 1;
        if (m_opt.upload && !Upload()) return 1;
        m_driver->Close();
        if (m_opt.applyTraces > 0 && !ApplyTraces()) return 1;
        Summary();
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
                const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000);
                CloseLaunched(l);
                if (t < 0)
                    return !Fail(which == 0 ? "start-up: the program's window did not show its texts"
                                            : "start-up: the bare window did not show");
                (which == 0 ? times : bareTimes).push_back(t);
                Sleep(300);
            }
            std::printf("[bench] start-up %d: the program %.1f ms, the bare window %.1f ms\n", i + 1, times.back(),
                        bareTimes.back());
        }
        const double median = Median(times), bareMedian = Median(bareTimes);
        std::printf(
            "[bench] %-16s %10.1f ms  bare window %8.1f ms  ratio (bare / program) %.3f   (median of %zu each, "
            "alternately; spawn to the window painted with its texts; program %.1f to %.1f, bare %.1f to %.1f)\n",
            "start-up", median, bareMedian, bareMedian / median, times.size(),
            *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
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
                const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000);
                Sleep(200);
                const auto pieces = listener.Take(l.pi.dwProcessId);
                CloseLaunched(l);
                if (t < 0) return !Fail("start traces: no window");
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
        if (!Spawn(BesideThisProgram(L"BareWindow.exe"), L"", l) || WaitPainted(l, IDOK, 15000) < 0)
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
            "[bench] %-16s program %.3f %% + wineserver %.3f %% of one core, %.1f + %.1f thread switches/s (%u "
            "threads); bare window %.3f %% + %.3f %%, %.1f + %.1f /s (%u threads)   (not connected, %.0f s each)\n",
            "at rest", p.cpuPercent, p.serverPercent, p.switchesPerSecond, p.serverSwitchesPerSecond, p.threads,
            b.cpuPercent, b.serverPercent, b.switchesPerSecond, b.serverSwitchesPerSecond, b.threads, p.seconds);
        m_bareRest = b;
        m_programRest = p;
        std::fflush(stdout);
        return true;
    }

    // Clicks Connect and follows the connection as the controller, the controls and the screen
    // show it. The settings reply is watched on the simulator's output (1 ms polls of its own
    // records); the program's window is asked only for the tab control's state, which the last
    // step changes, then once to answer, then for the first lamp's image, then for everything
    // the pages show.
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
        // The poll runs while the program applies the connection, so it asks for one state
        // only; the answer to WM_NULL then comes once the apply is over.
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
            if (view.FirstLampChanged() && view.PagesShow(settings, lamps, why))
                usable = t;
            else
                Sleep(1);
        }
        if (usable < 0) return !Fail("connect: the page is not usable: " + why + ", lamp images " + view.LampImages());
        const double onScreen = WaitTime([&] { return view.Lamps() == lamps; }, 5000, 2);
        if (onScreen < 0) return !Fail("connect: the lamps on the screen show " + view.Lamps());
        Sleep(150); // the paints that are still due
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
            if (!WaitQuiet(m_driver->App().MainWindow(), &view))
                return !Fail("connect: the window does not come to rest");
            ConnectSample s;
            if (!MeasureConnect(m_driver->App(), view, settings, s)) return false;
            samples.push_back(s);
            std::printf(
                "[bench] connect %2d: %.1f ms; requests complete 0x26 %.1f, 0x27 %.1f, 0x21 %.1f; settings reply "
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
        snprintf(note, sizeof note,
                 "median of %zu; %d bytes of identity, settings and status at 9600 baud; "
                 "line time / latency %.3f",
                 samples.size(), kConnectBytes, limit / latency);
        Figure("connect latency", latency, "ms", limit, note);
        std::printf(
            "[bench] connect latency  min %.1f ms, max %.1f ms; medians after the click: identity request %.1f, "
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
        std::printf(
            "[bench] on the screen    the lamps show the status %.1f ms after the click, median (%.1f to %.1f); "
            "line time / that %.3f\n",
            Median(screens), *std::min_element(screens.begin(), screens.end()),
            *std::max_element(screens.begin(), screens.end()), limit / Median(screens));
        std::printf(
            "[bench] apply cost       %.1f ms median (%.1f to %.1f), the settings reply out to the pages enabled "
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
        snprintf(note, sizeof note,
                 "%zu blocks of %zu bytes + entry request + %zu reply bytes = %.0f bytes; efficiency %.3f",
                 kUploadBlocks, kUploadPayload + 2, kUploadBlocks + 1, wireBytes, limit / done);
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
            "[bench] %-16s program %.3f %% + wineserver %.3f %% = %.3f %% of one core (aim 0.3), %.1f + %.1f thread "
            "switches/s (%u threads); bare window at rest %.3f %% + %.3f %%   (connected, idle, %.0f s, %zu "
            "keep-alives)\n",
            "idle cost", r.cpuPercent, r.serverPercent, r.cpuPercent + r.serverPercent, r.switchesPerSecond,
            r.serverSwitchesPerSecond, r.threads, m_bareRest.cpuPercent, m_bareRest.serverPercent, r.seconds,
            keepAlives);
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
            "(%.1f, %.1f, %.1f); ratio %.2f (aim 1.5)   (after connecting)\n",
            "memory", m_programMemory.rssKiB / 1024.0, m_programMemory.anonKiB / 1024.0,
            m_programMemory.fileKiB / 1024.0, m_programMemory.shmemKiB / 1024.0, m_bareMemory.rssKiB / 1024.0,
            m_bareMemory.anonKiB / 1024.0, m_bareMemory.fileKiB / 1024.0, m_bareMemory.shmemKiB / 1024.0,
            double(m_programMemory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1));
        PrintMappings("program", program, 12);
        std::fflush(stdout);
        // A lost link keeps its pages enabled but closes the port: no keep-alive goes out then.
        if (!m_driver->PagesEnabled() || keepAlives == 0) return !Fail("idle: the connection was lost");
        m_driver->Disconnect();
        return true;
    }

    // The four figures beside the bare window, once more together.
    void Summary()
    {
        std::printf("[bench] summary (load average now %s):\n", Uptime().c_str());
        std::printf(
            "[bench]   start-up       program %8.1f ms      bare window %8.1f ms      bare / program %.3f (aim 0.6)\n",
            m_startMs, m_bareStartMs, m_startRatio);
        std::printf("[bench]   at rest        program %.3f + server %.3f %%, %.1f switches/s   bare window %.3f + %.3f "
                    "%%, %.1f "
                    "switches/s\n",
                    m_programRest.cpuPercent, m_programRest.serverPercent, m_programRest.switchesPerSecond,
                    m_bareRest.cpuPercent, m_bareRest.serverPercent, m_bareRest.switchesPerSecond);
        std::printf("[bench]   idle connected program %.3f + server %.3f = %.3f %% (aim 0.3), %.1f + %.1f switches/s\n",
                    m_connectedRest.cpuPercent, m_connectedRest.serverPercent,
                    m_connectedRest.cpuPercent + m_connectedRest.serverPercent, m_connectedRest.switchesPerSecond,
                    m_connectedRest.serverSwitchesPerSecond);
        std::printf(
            "[bench]   memory         program %8.1f MiB     bare window %8.1f MiB     program / bare %.2f (aim 1.5)\n",
            m_programMemory.rssKiB / 1024.0, m_bareMemory.rssKiB / 1024.0,
            double(m_programMemory.rssKiB) / double(m_bareMemory.rssKiB ? m_bareMemory.rssKiB : 1));
        std::fflush(stdout);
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
        else {
            std::printf("usage: tavro_bench [--startups N] [--start-traces N] [--rest-seconds S] [--connects N] "
                        "[--idle-seconds S] [--skip-upload] "
                        "[--apply-traces N]\n");
            return 2;
        }
    }
    o.startups = std::max(o.startups, 1);
    o.connects = std::max(o.connects, 1);
    o.idleSeconds = std::max(o.idleSeconds, 1);
    o.restSeconds = std::max(o.restSeconds, 1);
    return CBench(o).Run();
}
