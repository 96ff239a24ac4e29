// Upload benchmark: the real TavroUtility.exe uploads a firmware image to the simulated
// controller's boot loader, whose line is paced at 9600 baud (10 bits per byte each way), and
// the time the conversation took is set against the line-time limit: every byte sent and every
// reply byte received back to back at 9600 baud, with no turnaround at all.
//
//   upload_bench [--blocks N] [--payload BYTES] [--runs R] [--no-floor]
//
// Unless told otherwise it also runs the same conversation from a bare Win32 loop in this
// process (wait for the reply byte, Sleep(1), write the next block) on the same paced line:
// the floor that the platform's serial path and the simulator leave, against which the
// program's own overhead can be judged.
//
// Run it under Wine with a display and the program built beside it (bench/README.md).
// COM86 is the program's end (with a Ports device node so that the search lists it), COM87
// the simulator's.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/ScopedHandle.h"
#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"
#include "tests/update/FileDialogDriver.h"
#include "tests/update/UpgradeDriver.h"

namespace {

constexpr int kAppPort = 86;
constexpr int kSimPort = 87;

struct Options {
    unsigned blocks = 128; // 128 blocks of 256 bytes: a 32 KiB image
    unsigned payload = 256;
    unsigned runs = 1;
    bool floor = true; // also measure the bare Win32 echo on the same line
};

bool ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--no-floor") {
            o.floor = false;
            continue;
        }
        unsigned* target = a == L"--blocks"    ? &o.blocks
                           : a == L"--payload" ? &o.payload
                           : a == L"--runs"    ? &o.runs
                                               : nullptr;
        if (!target || i + 1 >= argc) return false;
        *target = unsigned(wcstoul(argv[++i], nullptr, 10));
    }
    return o.blocks > 0 && o.payload <= 0xFFFF && o.runs > 0;
}

std::vector<uint8_t> MakeImage(const Options& o, uint8_t model)
{
    std::vector<uint8_t> image;
    uint32_t seed = 12345;
    for (unsigned b = 0; b < o.blocks; ++b) {
        image.push_back(uint8_t(o.payload >> 8));
        image.push_back(uint8_t(o.payload & 0xFF));
        for (unsigned i = 0; i < o.payload; ++i) {
            seed = seed * 1664525u + 1013904223u;
            image.push_back(uint8_t(seed >> 24));
        }
    }
    image.push_back(model);
    return image;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    CScopedFileHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsValid()) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

int Fail(const char* what)
{
    fprintf(stderr, "upload_bench: %s\n", what);
    return 1;
}

struct RunResult {
    double measuredMs = 0; // entry request on the line to the last acknowledge, simulator clock
    double wallMs = 0;     // Upgrade confirmed to the end of the connection, test clock
    double meanTurnMs = 0; // the program's time from a reply byte to the next block, on average
    double maxTurnMs = 0;
    double meanProgramMs = 0; // of that: reply byte written by the simulator to the next block's arrival
    double maxProgramMs = 0;
};

// Times of the simulator's writes of single reply bytes, from its traffic log.
struct CReplyLog {
    std::mutex lock;
    std::vector<double> txMs;
    void Add(const std::string& line)
    {
        double t = 0;
        char hex[8] = "";
        if (sscanf(line.c_str(), "[ %lf] TX %7s", &t, hex) == 2 && line.size() < 24) {
            std::lock_guard<std::mutex> hold(lock);
            txMs.push_back(t);
        }
    }
};

int RunOnce(const Options& o, const std::wstring& imagePath, const std::vector<uint8_t>& image, RunResult& r)
{
    CSimulatorPort sim;
    CReplyLog replies;
    sim.SetLogger([&](const std::string& line) { replies.Add(line); });
    if (sim.Start(kSimPort, true) != 1) return Fail("the simulator did not start on COM87");
    CAppUnderTest app;
    if (!app.Start()) return Fail(("the program did not start: " + app.Error()).c_str());

    app.Click(IDC_BUTTON_CONNECT);
    // Connected: the factory reset is enabled (the tabs are enabled without a connection too).
    if (!CAppUnderTest::WaitFor(
            [&] { return app.IsEnabled(IDC_BUTTON_FACTORYRESET) && app.Text(IDC_STATIC_STATUS).empty(); }, 20000))
        return Fail("the program did not connect to the simulator");
    HWND tab = app.Control(IDC_TAB_MAIN);
    PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);

    HWND dlg = FileDialogDriver::Open(app, IDC_FIRMWARE_BUTTON_BROWSE);
    if (!dlg || !FileDialogDriver::Choose(dlg, imagePath)) return Fail("the open-file dialog could not be driven");
    if (!CAppUnderTest::WaitFor([&] { return app.IsEnabled(IDC_FIRMWARE_BUTTON_START); }, 5000))
        return Fail("the image was not accepted");

    // The link's keep-alive goes on while uploading; a keep-alive reply still on its way when
    // Upgrade is pressed would meet the boot loader's first reply and both would be discarded.
    // Upgrade is pressed right after a keep-alive exchange, with the next one 3 s away.
    sim.ClearRecords();
    if (!sim.WaitForFrame(0x2A, 5000)) return Fail("no keep-alive came");
    Sleep(150);
    sim.ClearRecords();
    {
        std::lock_guard<std::mutex> hold(replies.lock);
        replies.txMs.clear();
    }
    if (!UpgradeDriver::Confirm(app)) return Fail("Upgrade asked nothing");
    const double wallStart = sim.NowMs();
    const DWORD budget = DWORD(image.size() * 1.5 + 30000); // generous: 1.04 ms per byte
    // The window ends the connection as soon as the upload has completed; the completion box
    // follows once the restarted controller is connected again.
    const bool ended = CAppUnderTest::WaitFor([&] { return !app.IsEnabled(IDC_BUTTON_FACTORYRESET); }, budget);
    const double wallEnd = sim.NowMs();
    HWND box = ended ? app.FindMessageBox(30000) : nullptr;
    if (!box) return Fail("the upload did not complete");

    const std::vector<SimRawChunk> chunks = sim.RawChunks();
    const std::vector<SimBootBlock> blocks = sim.BootBlocks();
    if (chunks.empty() || blocks.size() != o.blocks) return Fail("the simulator did not receive every block once");
    // Each block's time stamp is when its last byte was through the paced line; its reply then
    // takes one byte time back.
    r.measuredMs = blocks.back().timeMs + CSimulatorPort::kByteTimeMs - chunks.front().timeMs;
    r.wallMs = wallEnd - wallStart;
    // Turnaround: from the reply byte's end on the line to the next block's first byte there.
    double sum = 0;
    for (size_t i = 1; i < blocks.size(); ++i) {
        const double replyEnd = blocks[i - 1].timeMs + CSimulatorPort::kByteTimeMs;
        const double nextStart = blocks[i].timeMs - double(blocks[i].bytes.size()) * CSimulatorPort::kByteTimeMs;
        const double turn = std::max(0.0, nextStart - replyEnd);
        sum += turn;
        r.maxTurnMs = std::max(r.maxTurnMs, turn);
    }
    r.meanTurnMs = blocks.size() > 1 ? sum / double(blocks.size() - 1) : 0;
    // The program's own share: from the simulator's write of reply byte i (the entry request's
    // reply is 0) to the arrival of block i.
    {
        std::lock_guard<std::mutex> hold(replies.lock);
        std::vector<double> arrivals;
        // A chunk's time stamp is when the paced line would have delivered its last byte; the
        // line is idle before each block, so the chunk arrived one line time per byte earlier.
        for (const SimRawChunk& c : chunks)
            arrivals.push_back(c.timeMs - double(c.bytes.size()) * CSimulatorPort::kByteTimeMs);
        double total = 0;
        size_t n = 0;
        for (size_t i = 0; i + 1 < replies.txMs.size() && i < blocks.size(); ++i) {
            auto next = std::upper_bound(arrivals.begin(), arrivals.end(), replies.txMs[i]);
            if (next == arrivals.end()) break;
            const double d = *next - replies.txMs[i];
            total += d;
            ++n;
            r.maxProgramMs = std::max(r.maxProgramMs, d);
        }
        r.meanProgramMs = n ? total / double(n) : 0;
    }
    CAppUnderTest::AnswerMessageBox(box, IDOK);
    app.Close();
    sim.Stop();
    return 0;
}

// The same conversation without the program: a bare loop on the program's end of the line.
int RunFloor(const std::vector<uint8_t>& image, size_t blockCount, double& measuredMs)
{
    CSimulatorPort sim;
    if (sim.Start(kSimPort, true) != 1) return Fail("the simulator did not start on COM87");
    CScopedFileHandle port(CreateFileW(L"\\\\.\\COM86", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr));
    if (!port.IsValid()) return Fail("COM86 could not be opened");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(port, &dcb);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(port, &timeouts);
    SetCommMask(port, EV_RXCHAR | EV_TXEMPTY); // as the program's event thread waits
    CScopedHandle events[3] = {CScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                               CScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                               CScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    OVERLAPPED ovWait{}, ovRead{}, ovWrite{};
    ovWait.hEvent = events[0];
    ovRead.hEvent = events[1];
    ovWrite.hEvent = events[2];
    auto write = [&](const uint8_t* p, size_t n) {
        DWORD done = 0;
        if (!WriteFile(port, p, DWORD(n), nullptr, &ovWrite)) GetOverlappedResult(port, &ovWrite, &done, TRUE);
    };
    const uint8_t entry[4] = {0xFE, 0xC0, 0x40, 0xFD};
    write(entry, sizeof entry);
    size_t offset = 0;
    const size_t stream = image.size() - 1;
    int result = 0;
    while (offset < stream) {
        DWORD mask = 0;
        ResetEvent(ovWait.hEvent);
        if (!WaitCommEvent(port, &mask, &ovWait)) {
            if (WaitForSingleObject(ovWait.hEvent, 5000) != WAIT_OBJECT_0) {
                result = Fail("the bare loop got no reply");
                break;
            }
        }
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(port, &errors, &stat) || stat.cbInQue == 0) continue;
        uint8_t reply[64];
        DWORD got = 0;
        if (!ReadFile(port, reply, std::min<DWORD>(stat.cbInQue, sizeof reply), nullptr, &ovRead))
            GetOverlappedResult(port, &ovRead, &got, TRUE);
        Sleep(1);
        const size_t length = (size_t(image[offset]) << 8 | image[offset + 1]) + 2;
        write(image.data() + offset, length);
        offset += length;
    }
    if (result == 0) {
        sim.WaitForBootBlocks(blockCount, 10000);
        const std::vector<SimRawChunk> chunks = sim.RawChunks();
        const std::vector<SimBootBlock> blocks = sim.BootBlocks();
        if (chunks.empty() || blocks.size() != blockCount)
            result = Fail("the bare loop's blocks did not all arrive");
        else
            measuredMs = blocks.back().timeMs + CSimulatorPort::kByteTimeMs - chunks.front().timeMs;
    }
    CancelIo(port);
    port.Close();
    for (CScopedHandle& e : events) e.Close();
    sim.Stop();
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        fprintf(stderr, "usage: upload_bench [--blocks N] [--payload BYTES] [--runs R] [--no-floor]\n");
        return 2;
    }
    if (CAppUnderTest::ProgramFolder().empty())
        return Fail("TAVRO_BUILD_DIR is not set (run it through scripts/dev-test.sh)");

    CVirtualComPair pair(kAppPort, kSimPort);
    if (!pair.IsReady()) return Fail(pair.Error().c_str());
    CPortDeviceNode node(L"COM86");
    if (!node.IsRegistered()) return Fail("the Ports device node of COM86 was not registered");

    const std::vector<uint8_t> image = MakeImage(o, CControllerModel::kDefaultModelCode);
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring imagePath = std::wstring(temp) + L"tavro-upload-bench.bin";
    if (!WriteFileBytes(imagePath, image)) return Fail("the image could not be written");

    const size_t stream = image.size() - 1;
    const size_t sent = 4 + stream;       // entry request and every block
    const size_t received = 1 + o.blocks; // one reply to the entry request and to each block
    const double limitMs = double(sent + received) * CSimulatorPort::kByteTimeMs;

    printf("Firmware upload benchmark: the real TavroUtility.exe against the simulated boot loader,\n"
           "line paced at 9600 baud, 10 bits per byte in each direction.\n");
    printf("image            %u blocks of %u payload bytes: %zu-byte stream + trailer (%zu bytes)\n", o.blocks,
           o.payload, stream, image.size());
    printf("on the line      %zu bytes sent, %zu bytes received\n", sent, received);
    printf("line-time limit  %.3f s\n", limitMs / 1000.0);

    int status = 0;
    for (unsigned run = 1; run <= o.runs; ++run) {
        RunResult r;
        if (RunOnce(o, imagePath, image, r) != 0) {
            status = 1;
            break;
        }
        printf("run %u: measured %.3f s (entry request to last acknowledge), ratio %.4f; "
               "turnaround per block %.2f ms mean, %.2f ms max (of it in the program: %.2f ms mean, %.2f ms max); "
               "Upgrade to the end of the connection %.3f s\n",
               run, r.measuredMs / 1000.0, limitMs / r.measuredMs, r.meanTurnMs, r.maxTurnMs, r.meanProgramMs,
               r.maxProgramMs, r.wallMs / 1000.0);
    }
    if (status == 0 && o.floor) {
        double floorMs = 0;
        if (RunFloor(image, o.blocks, floorMs) == 0)
            printf("floor: a bare Win32 loop on the same line (wait for the byte, Sleep(1), write) took %.3f s, "
                   "ratio %.4f\n",
                   floorMs / 1000.0, limitMs / floorMs);
    }
    DeleteFileW(imagePath.c_str());
    return status;
}
