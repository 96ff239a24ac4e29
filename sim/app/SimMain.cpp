// tavro-sim.exe: the controller simulator as a program of its own, for the demo and for
// trying the utility by hand. It plays the controller on one COM port (under Wine typically
// the far end of a socat pty pair), or behind a device server on a loopback TCP port, until
// it is ended with Ctrl+C or killed.
//
//   tavro-sim --port 2 | --tcp PORT [--rfc2217] [--no-pace]
//             [--model NAME] [--code C] [--firmware a.b.c.d] [--pace]
//             [--log FILE|-] [--quiet] [--boot-script TEXT] [--boot-idle MS[:MS]] [--silent]
//             [--settings FILE] [--delay MS] [--split BYTES:MS] [--garbage HEX] [--reply-byte2 B]
#include "base/ScopedHandle.h"
#include "sim/SimulatorPort.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Event that ends the program: OnConsoleCtrl sets it and wmain waits on it after the simulator has
// started. It is empty until wmain creates the event, hence the test before SetEvent.
CScopedHandle g_hQuit;

// The system calls this on a thread of its own, so it does no more than wake wmain, which then
// stops the simulator and prints the totals. For Ctrl+C, returning TRUE keeps the default handler
// from ending the process before that.
BOOL WINAPI OnConsoleCtrl(DWORD)
{
    if (g_hQuit) SetEvent(g_hQuit);
    return TRUE;
}

// The defaults shown come from the CControllerModel constants, so the help follows them when they
// change. The arguments after the text must stay in the order of its conversions: name, code, four
// firmware numbers, idle time.
void Usage()
{
    printf("usage: tavro-sim --port N | --tcp PORT [options]\n"
           "  --port N            COM port number to play the controller on\n"
           "  --tcp PORT          instead: serve it on 127.0.0.1:PORT as a device server's\n"
           "                      serial side (0 = a free port, printed); paced unless --no-pace\n"
           "  --rfc2217           with --tcp: a telnet server with the com port option\n"
           "                      (RFC 2217) instead of raw bytes\n"
           "  --no-pace           with --tcp: no 9600-baud pacing\n"
           "  --model NAME        model name, up to 19 characters (default %s)\n"
           "  --code C            model code, 1..255, decimal or 0x.. (default 0x%02X)\n"
           "  --firmware a.b.c.d  firmware version (default %u.%u.%u.%u)\n"
           "  --pace              run the line at 9600 baud (1.04 ms per byte each way)\n"
           "  --log FILE          write every frame received and sent to FILE ('-' = console, default)\n"
           "  --quiet             no traffic log\n"
           "  --boot-script TEXT  boot loader answers, e.g. \"ack,refuse,silent,0x22,3*ack\"\n"
           "                      (used in order; all acknowledges once used up)\n"
           "  --boot-idle MS[:MS] leave the boot loader after MS of quiet line following an\n"
           "                      acknowledge (default %u), and following a refusal or\n"
           "                      silence (default 0); 0 = never\n"
           "  --silent            accept requests but answer none\n"
           "  --settings FILE     the 127-byte settings block to start with\n"
           "  --delay MS          answer every request MS late\n"
           "  --split BYTES:MS    send replies in pieces of BYTES with MS pauses\n"
           "  --garbage HEX       send these bytes before every reply, e.g. 00FF13\n"
           "  --reply-byte2 B     put B (decimal or 0x..) in byte 2 of every reply, as a\n"
           "                      controller that sends its bus address there\n",
           CControllerModel::kDefaultModelName, CControllerModel::kDefaultModelCode,
           CControllerModel::kDefaultFirmware[0], CControllerModel::kDefaultFirmware[1],
           CControllerModel::kDefaultFirmware[2], CControllerModel::kDefaultFirmware[3],
           CControllerModel::kDefaultBootIdleExitMs);
}

// Keeps ASCII and turns every other UTF-16 unit into '?'. That does for option names and numbers
// but would spoil a path, so --log and --settings take theirs straight from argv.
std::string Narrow(const wchar_t* w)
{
    std::string s;
    for (; *w; ++w) s += *w < 0x80 ? char(*w) : '?';
    return s;
}

// Base 0 lets strtoul read the prefix: "0x1F" is 31, and a leading 0 means octal, so "010" is 8.
// Anything left after the number is refused, and out is written only on success.
bool ParseUnsigned(const std::string& s, unsigned long max, unsigned long& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long v = strtoul(s.c_str(), &end, 0);
    if (*end || v > max) return false;
    out = v;
    return true;
}

bool ParseVersion(const std::string& s, uint8_t v[4])
{
    unsigned a, b, c, d;
    char tail;
    if (sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    if (a > 255 || b > 255 || c > 255 || d > 255) return false;
    v[0] = uint8_t(a);
    v[1] = uint8_t(b);
    v[2] = uint8_t(c);
    v[3] = uint8_t(d);
    return true;
}

// Separators are dropped before pairing, so "00 FF:13" becomes "00FF13" and gives the bytes 00, FF
// and 13. An odd number of digits is refused. When a later pair is bad, out already holds the
// bytes before it, so it must not be used after false.
bool ParseHex(const std::string& s, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char c : s)
        if (c != ' ' && c != ':' && c != ',') digits += c;
    if (digits.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        unsigned long v;
        if (!ParseUnsigned("0x" + digits.substr(i, 2), 0xFF, v)) return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

// Accepts only a file of exactly the block's size. A short file has already overwritten the start
// of block when false is returned; wmain then exits without using it.
bool ReadSettingsFile(const wchar_t* path, CControllerModel::Block& block)
{
    FILE* f = _wfopen(path, L"rb");
    if (!f) return false;
    size_t n = fread(block.data(), 1, block.size(), f);
    // Reading one more byte tells a file of the right size (EOF) from a longer one, which fread
    // alone would accept.
    int extra = fgetc(f);
    fclose(f);
    return n == block.size() && extra == EOF;
}

} // namespace

// Exit codes: 0 after the help or a normal stop, 1 when the event or the simulator cannot be
// started, 2 for a bad command line or a log file that cannot be written.
int wmain(int argc, wchar_t** argv)
{
    int port = 0;
    bool tcp = false, rfc2217 = false, noPace = false;
    uint16_t tcpPort = 0;
    std::string model = CControllerModel::kDefaultModelName;
    uint8_t code = CControllerModel::kDefaultModelCode;
    uint8_t version[4];
    memcpy(version, CControllerModel::kDefaultFirmware, 4);
    bool pace = false, quiet = false, silent = false;
    std::wstring logPath = L"-";
    std::vector<SimBootReply> script;
    bool haveScript = false;
    unsigned bootIdle = CControllerModel::kDefaultBootIdleExitMs, bootStuck = 0;
    CControllerModel::Block settings = CControllerModel::DefaultSettings();
    SimFaultOptions faults;

    for (int i = 1; i < argc; ++i) {
        std::string a = Narrow(argv[i]);
        // Takes the next argument as the option's value and moves i past it, whatever it looks
        // like: "--model --pace" names the model "--pace". As the last argument, an option has no
        // value and this returns false.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = Narrow(argv[++i]);
            return true;
        };
        std::string v;
        unsigned long n = 0;
        bool ok = true;
        if (a == "--help" || a == "-h" || a == "/?") {
            Usage();
            return 0;
        } else if (a == "--port") {
            // 0 is refused here so that port == 0 can later mean that --port was not given. The
            // assignment below also runs for a bad value, but the !ok check returns before it is
            // used.
            ok = value(v) && ParseUnsigned(v, 255, n) && n >= 1;
            port = int(n);
        } else if (a == "--tcp") {
            // 0 is a valid request here (a free port), so the tcp flag, not tcpPort, records that
            // the option was given.
            ok = value(v) && ParseUnsigned(v, 65535, n);
            tcp = true;
            tcpPort = uint16_t(n);
        } else if (a == "--rfc2217") {
            rfc2217 = true;
        } else if (a == "--no-pace") {
            noPace = true;
        } else if (a == "--model") {
            ok = value(model) && !model.empty() && model.size() <= 19;
        } else if (a == "--code") {
            ok = value(v) && ParseUnsigned(v, 255, n) && n >= 1;
            code = uint8_t(n);
        } else if (a == "--firmware") {
            ok = value(v) && ParseVersion(v, version);
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--silent") {
            silent = true;
        } else if (a == "--log") {
            ok = i + 1 < argc;
            if (ok) logPath = argv[++i];
        } else if (a == "--boot-script") {
            ok = value(v) && CControllerModel::ParseBootScript(v, script);
            haveScript = true;
        } else if (a == "--boot-idle") {
            unsigned x = 0, y = 0;
            char tail;
            // "500:200" fills two fields, "500" one, which leaves the second time at 0. A
            // character after the second number makes three fields and is refused. Both times are
            // limited to 3600000 ms, one hour.
            int fields = value(v) ? sscanf(v.c_str(), "%u:%u%c", &x, &y, &tail) : 0;
            ok = (fields == 1 || fields == 2) && x <= 3600000 && y <= 3600000;
            bootIdle = x;
            bootStuck = fields == 2 ? y : 0;
        } else if (a == "--settings") {
            ok = i + 1 < argc && ReadSettingsFile(argv[i + 1], settings);
            ++i;
        } else if (a == "--delay") {
            ok = value(v) && ParseUnsigned(v, 600000, n);
            faults.replyDelayMs = unsigned(n);
        } else if (a == "--split") {
            unsigned bytes = 0, ms = 0;
            char tail;
            // Both numbers are required: "4:20" means pieces of 4 bytes with 20 ms pauses, while
            // "4" alone fills one field and fails. A piece of 0 bytes is refused.
            ok = value(v) && sscanf(v.c_str(), "%u:%u%c", &bytes, &ms, &tail) == 2 && bytes > 0;
            faults.splitPieceBytes = bytes;
            faults.splitPauseMs = ms;
        } else if (a == "--garbage") {
            ok = value(v) && ParseHex(v, faults.garbageBefore);
        } else if (a == "--reply-byte2") {
            ok = value(v) && ParseUnsigned(v, 255, n);
            faults.replyByte2 = uint8_t(n);
        } else {
            fprintf(stderr, "tavro-sim: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "tavro-sim: bad or missing value for %s\n", a.c_str());
            return 2;
        }
    }
    // True when neither or both were given: with neither, both sides are true; with both, both are
    // false. Exactly one makes the sides differ.
    if ((port == 0) == !tcp) {
        fprintf(stderr, "tavro-sim: one of --port N and --tcp PORT is required\n");
        Usage();
        return 2;
    }
    // Past this check noPace implies tcp. Over TCP it alone decides the pacing, so --pace changes
    // nothing there.
    if ((rfc2217 || noPace) && !tcp) {
        fprintf(stderr, "tavro-sim: --rfc2217 and --no-pace go with --tcp\n");
        return 2;
    }
    // A device server's serial side always runs at the line's pace.
    if (tcp) pace = !noPace;
    faults.silent = silent;

    // Stays null for console output and with --quiet; the logger takes null to mean stdout. With
    // --quiet a file named by --log is not even created.
    FILE* log = nullptr;
    bool logToFile = logPath != L"-";
    if (!quiet && logToFile) {
        log = _wfopen(logPath.c_str(), L"w");
        if (!log) {
            fprintf(stderr, "tavro-sim: cannot write the log file\n");
            return 2;
        }
    }

    CSimulatorPort sim;
    // The model gets all its options before Start or StartTcp, so the first request is already
    // answered with them.
    sim.Model([&](CControllerModel& m) {
        m.SetModelName(model);
        m.SetModelCode(code);
        m.SetFirmwareVersion(version[0], version[1], version[2], version[3]);
        m.SetSettings(settings);
        m.SetFaults(faults);
        m.SetBootIdleExitMs(bootIdle, bootStuck);
        // Without --boot-script the model keeps its own script instead of being handed an empty
        // one.
        if (haveScript) m.SetBootScript(script);
    });
    std::mutex logLock;
    if (!quiet) {
        // The logger holds log and logLock by reference, so both must outlive its last call. The
        // lock keeps lines whole and keeps the file from being closed in the middle of one.
        sim.SetLogger([&](const std::string& line) {
            std::lock_guard<std::mutex> hold(logLock);
            FILE* out = log ? log : stdout;
            fprintf(out, "%s\n", line.c_str());
            // Flushed line by line, so the log is complete up to the last frame even when the
            // process is killed.
            fflush(out);
        });
    }

    // Manual reset and initially unset: a Ctrl+C that arrives while the port is still being opened
    // stays recorded, and the wait below then returns at once.
    g_hQuit.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!g_hQuit) {
        fprintf(stderr, "tavro-sim: cannot create an event (error %lu)\n", GetLastError());
        return 1;
    }
    SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);

    int started =
        tcp ? sim.StartTcp(tcpPort, rfc2217 ? SimNetMode::Rfc2217 : SimNetMode::Raw, pace) : sim.Start(port, pace);
    if (started != 1) {
        // Both start calls return 1 for success. -1 is worded by transport, listening for TCP and
        // opening for a COM port; any value other than -1 and -2 gets the last text.
        const char* why = started == -1 && tcp ? "the port cannot be listened on"
                          : started == -1      ? "the port cannot be opened"
                          : started == -2      ? "the port refused its line settings"
                                               : "an event or the thread could not be created";
        if (tcp)
            fprintf(stderr, "tavro-sim: 127.0.0.1:%u: %s\n", unsigned(tcpPort), why);
        else
            fprintf(stderr, "tavro-sim: COM%d: %s\n", port, why);
        g_hQuit.Close();
        if (log) fclose(log);
        return 1;
    }
    char where[64];
    // Asks the simulator for the port instead of printing tcpPort, which is still 0 when a free
    // port was requested.
    if (tcp)
        snprintf(where, sizeof where, "127.0.0.1:%u (%s)", unsigned(sim.TcpPort()), rfc2217 ? "RFC 2217" : "raw TCP");
    else
        snprintf(where, sizeof where, "COM%d", port);
    printf("tavro-sim: controller \"%s\" (model code 0x%02X, firmware %u.%u.%u.%u) on %s, "
           "9600 8N1, pacing %s%s. Ctrl+C ends it.\n",
           model.c_str(), code, version[0], version[1], version[2], version[3], where, pace ? "on" : "off",
           silent ? ", silent" : "");
    // Output to a pipe or file is buffered in blocks, so without this a script waiting for the
    // port number would not see the line while the simulator runs.
    fflush(stdout);

    WaitForSingleObject(g_hQuit, INFINITE);
    // Stopped before the totals are read and the log is closed, so neither happens while the line
    // is still being served.
    sim.Stop();
    {
        std::lock_guard<std::mutex> hold(logLock);
        printf("tavro-sim: stopped; %zu frame(s) received, %zu boot block(s) accepted.\n", sim.Frames().size(),
               sim.AcceptedBootBlocks().size());
        fflush(stdout);
        if (log) fclose(log);
        // Cleared under the lock, so a logger call after this would write to stdout and not to a
        // closed file.
        log = nullptr;
    }
    g_hQuit.Close();
    return 0;
}
