// Fault and soak runs against the real program in its window, with the simulated controller
// on virtual COM pairs (COM100-107: the program's ends are the even numbers, the controllers'
// the odd ones). Each run measures the program before and after (threads, handles, private
// memory, and GDI and USER objects where the system counts them) and keeps timing its
// window's answer to WM_NULL throughout.
//
// Short by default (each run well under a minute); TAVRO_SOAK=long runs them at full length
// (scripts/soak.sh). The figures are printed as "[soak] ..." lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "tests/soak/SoakDriver.h"
#include "tests/soak/SoakProfile.h"
#include "tests/support/CpuLoad.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/FirmwareImageBuilder.h"

namespace {

constexpr int kControllerAppPort = 100;
constexpr int kControllerSimPort = 101;
constexpr int kSilentPorts[3][2] = {{102, 103}, {104, 105}, {106, 107}};
constexpr uint8_t kSimModel = CControllerModel::kDefaultModelCode;
const std::vector<uint8_t> kKeepAliveFrame = {0xF1, 0x41, 0x00, 0x2A, 0x00, 0x6B, 0xF2};

// The window answers within 1 s. A disconnect holds its thread longer by itself: it waits the
// 1000 ms the port is given to settle after closing, then refreshes and re-enables every
// control of the settings page (about another second under Wine, more on a loaded machine).
// The runs that disconnect require only an answer within the probe's 5 s (no hang) and print
// the longest; TAVRO_SOAK_STRICT=1 requires 1 s of them too.
constexpr double kAnswerLimitMs = 1000.0;

bool Strict()
{
    char value[8] = "";
    DWORD n = GetEnvironmentVariableA("TAVRO_SOAK_STRICT", value, sizeof value);
    return n > 0 && n < sizeof value && value[0] == '1';
}

// The limit of a run that disconnects: 1 s when strict, else no hang.
double HeldLimitMs()
{
    return Strict() ? kAnswerLimitMs : double(CResponsivenessProbe::kWaitLimitMs);
}

// What a run may leave behind once it is back where it started: a few handles (the window
// system's caches) and some memory that the heap keeps; nothing that grows with the run.
// Private memory moves in steps of a thread's stack under Wine, which keeps the stacks of
// ended threads for reuse (its serial event wait runs on short-lived threads of its own),
// so its slack is a few such steps.
constexpr unsigned kHandleSlack = 8;
constexpr size_t kPrivateSlack = size_t(8) << 20;
constexpr unsigned kGuiSlack = 4;

using Bytes = std::vector<uint8_t>;

void Report(const char* run, const char* what, const SoakCounters& c)
{
    std::printf("[soak] %-10s %-10s %s\n", run, what, c.Describe().c_str());
    std::fflush(stdout);
}

// With TAVRO_SOAK_HANDLES=1: the program's handles by object type, for telling a leak's kind.
void ReportHandleTypes(const char* run, const char* what, HANDLE process)
{
    char flag[8] = "";
    DWORD n = GetEnvironmentVariableA("TAVRO_SOAK_HANDLES", flag, sizeof flag);
    if (n == 0 || n >= sizeof flag || flag[0] != '1') return;
    std::printf("[soak] %-10s %-10s handles by type: %s\n", run, what,
                CProcessProbe::HandleTypesOf(GetProcessId(process)).c_str());
    std::fflush(stdout);
}

void Report(const char* run, const char* what, const ResponsivenessFigures& f)
{
    std::printf("[soak] %-10s %-10s window: %s\n", run, what, f.Describe().c_str());
    std::fflush(stdout);
}

// An image of `blocks` blocks of `payload` pseudo-random bytes each, then the model's trailer byte.
Bytes MakeImage(size_t blocks, size_t payload, uint8_t trailer)
{
    return FirmwareImageBuilder::Make(blocks, payload, trailer, 0x1234567u);
}

class Soak : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_driver.Responsiveness().Stop();
        CEndToEndRig::CloseProgram(m_driver.App(), L"failed-soak-");
        m_lines.clear();
        if (!m_strImage.empty()) DeleteFileW(m_strImage.c_str());
    }

    // A line for the program: the controller's answers or, silent, a port where nothing answers.
    CEndToEndRig& AddLine(int appPort, int simPort, bool silent, bool pace = true)
    {
        m_lines.push_back(std::make_unique<CEndToEndRig>(appPort, simPort));
        m_lines.back()->Open(pace, silent);
        return *m_lines.back();
    }

    void StartApp()
    {
        for (const auto& line : m_lines) ASSERT_TRUE(line->IsReady()) << line->Error();
        ASSERT_TRUE(m_driver.Start()) << m_driver.App().Error();
    }

    // The counters once the program has settled: its thread count no longer above what it
    // was at the reference (idle) point; the smallest of five samples over a second, so that
    // a short-lived thread does not count.
    SoakCounters Settled(unsigned threadsAtMost = 0)
    {
        if (threadsAtMost != 0)
            CAppUnderTest::WaitFor([&] { return m_driver.Sample().threads <= threadsAtMost; }, 6000);
        Sleep(300);
        return Quiet();
    }

    SoakCounters Quiet()
    {
        SoakCounters low = m_driver.Sample();
        for (int i = 0; i < 4; ++i) {
            Sleep(200);
            const SoakCounters c = m_driver.Sample();
            low.threads = std::min(low.threads, c.threads);
            low.handles = std::min(low.handles, c.handles);
            low.privateBytes = std::min(low.privateBytes, c.privateBytes);
            low.workingSet = std::min(low.workingSet, c.workingSet);
            low.virtualBytes = std::min(low.virtualBytes, c.virtualBytes);
            low.gdiObjects = std::min(low.gdiObjects, c.gdiObjects);
            low.userObjects = std::min(low.userObjects, c.userObjects);
        }
        return low;
    }

    // One connection made and ended, so that what the first one creates once (the window
    // system's caches, the heap's first blocks) is there before the reference sample.
    void WarmUp()
    {
        ASSERT_TRUE(m_driver.Connect()) << "warm-up";
        ASSERT_TRUE(m_driver.Disconnect()) << "warm-up";
    }

    // Nothing grew between the two samples beyond the slack; a thread more than at the
    // start is a thread that never ended.
    void ExpectNoGrowth(const char* run, const SoakCounters& before, const SoakCounters& after)
    {
        EXPECT_LE(after.threads, before.threads) << run << ": threads";
        EXPECT_LE(after.handles, before.handles + kHandleSlack) << run << ": handles";
        EXPECT_LE(after.privateBytes, before.privateBytes + kPrivateSlack) << run << ": private memory";
        EXPECT_LE(after.gdiObjects, before.gdiObjects + kGuiSlack) << run << ": GDI objects";
        EXPECT_LE(after.userObjects, before.userObjects + kGuiSlack) << run << ": USER objects";
    }

    void ExpectAnswered(const char* run, const ResponsivenessFigures& f, double limitMs)
    {
        Report(run, "answers", f);
        EXPECT_GT(f.probes, 0u) << run;
        EXPECT_EQ(f.missed, 0u) << run << ": the window did not answer within 5 s";
        EXPECT_LE(f.maxMs, limitMs) << run << ": the window answered late";
        if (f.maxMs > kAnswerLimitMs)
            std::printf("[soak] %-10s NOTE the longest answer took %.0f ms, more than 1 s\n", run, f.maxMs);
        EXPECT_TRUE(m_driver.IsRunning()) << run << ": the program ended";
    }

    // Connects and disconnects `cycles` times over a line that brings every reply byte on its
    // own at 9600 baud. Each connection is held past the reply time-out of its last request
    // (the status after the settings), so that a false time-out would have ended it; none may.
    void RunPacedConnects(const char* run, int cycles)
    {
        CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false, true);
        ASSERT_NO_FATAL_FAILURE(StartApp());
        ASSERT_NO_FATAL_FAILURE(WarmUp());
        line.Sim().ClearRecords();
        std::vector<double> connectMs;
        int lost = 0;
        for (int i = 1; i <= cycles; ++i) {
            const double clicked = line.Sim().NowMs();
            ASSERT_TRUE(m_driver.Connect()) << run << " cycle " << i;
            connectMs.push_back(line.Sim().NowMs() - clicked);
            ASSERT_TRUE(line.Sim().WaitForFrame(0x21, 3000, size_t(i))) << run << " cycle " << i;
            Sleep(1300);
            if (!m_driver.PagesEnabled() || !m_driver.Status().empty()) {
                ++lost;
                ADD_FAILURE() << run << " cycle " << i << ": the link was lost after connecting";
                CAppUnderTest::WaitFor([&] { return m_driver.IdleLook(); }, 5000);
                continue;
            }
            ASSERT_TRUE(m_driver.Disconnect()) << run << " cycle " << i;
        }
        // One identity, one settings read and one status request per connection: a request
        // sent again would show a reply taken for missing.
        EXPECT_EQ(line.Sim().FramesWithCode(0x26).size(), size_t(cycles)) << run;
        EXPECT_EQ(line.Sim().FramesWithCode(0x27).size(), size_t(cycles)) << run;
        EXPECT_EQ(line.Sim().FramesWithCode(0x21).size(), size_t(cycles)) << run;
        std::sort(connectMs.begin(), connectMs.end());
        if (!connectMs.empty())
            std::printf("[soak] %-10s %d connects, %d lost; connect (click to pages usable) ms: min %.0f median %.0f "
                        "max %.0f\n",
                        run, cycles, lost, connectMs.front(), connectMs[connectMs.size() / 2], connectMs.back());
        std::fflush(stdout);
    }

    std::wstring WriteImage(const Bytes& image)
    {
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        m_strImage = std::wstring(temp) + L"tavro-soak-" + CEndToEndRig::TestName() + L".bin";
        HANDLE h =
            CreateFileW(m_strImage.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ::WriteFile(h, image.data(), DWORD(image.size()), &written, nullptr);
            CloseHandle(h);
        }
        return m_strImage;
    }

    std::vector<std::unique_ptr<CEndToEndRig>> m_lines;
    CSoakDriver m_driver;
    std::wstring m_strImage;
};

} // namespace

TEST_F(Soak, ConnectDisconnectCyclesLeaveNothingBehind)
{
    const int cycles = SoakProfile::Pick(20, 1000);
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const SoakCounters start = Settled();
    Report("cycles", "start", start);

    // Two cycles first, so that what the first connection creates once (the page's brushes,
    // the window system's caches) is there before the reference sample.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_driver.Connect()) << "warm-up cycle " << i;
        ASSERT_TRUE(m_driver.Disconnect()) << "warm-up cycle " << i;
    }
    const SoakCounters before = Settled(start.threads);
    Report("cycles", "before", before);
    m_driver.Responsiveness().TakePhase();

    const int reportEvery = cycles >= 100 ? cycles / 10 : cycles;
    for (int i = 1; i <= cycles; ++i) {
        ASSERT_TRUE(m_driver.Connect()) << "cycle " << i;
        ASSERT_TRUE(m_driver.Disconnect()) << "cycle " << i;
        if (i % reportEvery == 0 && i != cycles) {
            char what[32];
            snprintf(what, sizeof what, "cycle %d", i);
            Report("cycles", what, m_driver.Sample());
        }
    }
    const SoakCounters after = Settled(before.threads);
    Report("cycles", "after", after);
    ExpectNoGrowth("cycles", before, after);
    ExpectAnswered("cycles", m_driver.Responsiveness().TakePhase(), HeldLimitMs());
    // Every cycle read the identity and the settings once.
    EXPECT_GE(line.Sim().FramesWithCode(0x26).size(), size_t(cycles + 2));
    EXPECT_GE(line.Sim().FramesWithCode(0x27).size(), size_t(cycles + 2));
}

TEST_F(Soak, LinePacedConnectsNeverLoseTheLink)
{
    RunPacedConnects("paced", SoakProfile::Pick(20, 200));
}

TEST_F(Soak, LinePacedConnectsUnderFullProcessorLoadNeverLoseTheLink)
{
    CCpuLoad load;
    ASSERT_TRUE(load.IsRunning()) << load.Error();
    RunPacedConnects("loaded", SoakProfile::Pick(20, 200));
}

TEST_F(Soak, SearchOverThreeSilentPortsLeavesNothingBehind)
{
    const DWORD runMs = SoakProfile::Seconds(30u, 600u) * 1000u;
    for (const auto& p : kSilentPorts) AddLine(p[0], p[1], true);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    // A first pass, cancelled, before the reference sample.
    ASSERT_TRUE(m_driver.StartSearch());
    ASSERT_TRUE(m_lines[2]->Sim().WaitForFrame(0x26, 8000)) << "warm-up: the third port was tried";
    ASSERT_TRUE(m_driver.CancelSearch());
    for (const auto& line : m_lines) line->Sim().ClearRecords();
    const SoakCounters idle = Settled(1);
    Report("search", "idle", idle);

    ASSERT_TRUE(m_driver.StartSearch());
    // One pass over the three ports (1 s each) before the reference sample.
    ASSERT_TRUE(m_lines[2]->Sim().WaitForFrame(0x26, 8000)) << "the third port was tried";
    const SoakCounters before = Quiet();
    Report("search", "before", before);
    m_driver.Responsiveness().TakePhase();

    const DWORD start = GetTickCount();
    DWORD nextReport = start + runMs / 5;
    while (GetTickCount() - start < runMs) {
        Sleep(200);
        ASSERT_TRUE(m_driver.IsRunning());
        if (GetTickCount() >= nextReport && GetTickCount() - start < runMs - 1000) {
            Report("search", "running", m_driver.Sample());
            nextReport += runMs / 5;
        }
    }
    EXPECT_TRUE(m_driver.Searching()) << "still searching";
    const SoakCounters during = Quiet();
    Report("search", "end", during);
    // The counters while searching: one port open at a time, nothing piling up. The thread
    // count depends on where the search stands (a port open or between two ports).
    EXPECT_LE(during.threads, before.threads + 3);
    EXPECT_LE(during.handles, before.handles + kHandleSlack + 16);
    EXPECT_LE(during.privateBytes, before.privateBytes + kPrivateSlack);
    ExpectAnswered("search", m_driver.Responsiveness().TakePhase(), kAnswerLimitMs);

    // Every port was tried over and over, about once every three seconds.
    const double passes = runMs / 3000.0;
    for (const auto& line : m_lines) {
        const size_t tries = line->Sim().FramesWithCode(0x26).size();
        std::printf("[soak] search     COM%d tried %zu times\n", line->AppPort(), tries);
        EXPECT_GE(double(tries), passes * 0.6) << "COM" << line->AppPort();
    }

    ASSERT_TRUE(m_driver.CancelSearch());
    const SoakCounters after = Settled(idle.threads);
    Report("search", "after", after);
    ExpectNoGrowth("search", idle, after);
}

TEST_F(Soak, ConnectedIdleSendsOnlyTheKeepAliveAndGrowsNothing)
{
    const DWORD runMs = SoakProfile::Seconds(30u, 3600u) * 1000u;
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_NO_FATAL_FAILURE(WarmUp());
    ASSERT_TRUE(m_driver.Connect());
    ASSERT_TRUE(line.Sim().WaitForFrame(0x21, 3000));
    Sleep(4000); // the first keep-alive has gone out
    const SoakCounters before = Quiet();
    Report("idle", "before", before);
    unsigned long long cpuBefore = 0, cpuAfter = 0;
    const bool cpuKnown = m_driver.Probe().UnixCpuTime(cpuBefore) || m_driver.Probe().CpuTime(cpuBefore);
    line.Sim().ClearRecords();
    m_driver.Responsiveness().TakePhase();

    const DWORD start = GetTickCount();
    DWORD nextReport = start + runMs / 5;
    while (GetTickCount() - start < runMs) {
        Sleep(200);
        ASSERT_TRUE(m_driver.IsRunning());
        if (GetTickCount() >= nextReport && GetTickCount() - start < runMs - 1000) {
            Report("idle", "running", m_driver.Sample());
            nextReport += runMs / 5;
        }
    }
    const DWORD elapsed = GetTickCount() - start;
    const SoakCounters after = Quiet();
    Report("idle", "after", after);
    if (cpuKnown && (m_driver.Probe().UnixCpuTime(cpuAfter) || m_driver.Probe().CpuTime(cpuAfter)))
        std::printf("[soak] idle       cpu        %.2f %% of one core\n",
                    double(cpuAfter - cpuBefore) / 1e4 / double(elapsed) * 100.0);
    ExpectNoGrowth("idle", before, after);
    ExpectAnswered("idle", m_driver.Responsiveness().TakePhase(), kAnswerLimitMs);

    // Only keep-alives went out, one about every 3 s, and each was answered (still connected).
    const auto frames = line.Sim().Frames();
    size_t keepAlives = 0;
    for (const auto& f : frames) {
        if (f.bytes == kKeepAliveFrame)
            ++keepAlives;
        else
            ADD_FAILURE() << "frame with code " << int(f.code) << " while idle";
    }
    std::printf("[soak] idle       %zu keep-alives in %.0f s\n", keepAlives, elapsed / 1000.0);
    EXPECT_GE(double(keepAlives), elapsed / 3000.0 * 0.8);
    EXPECT_LE(double(keepAlives), elapsed / 3000.0 * 1.2 + 1);
    EXPECT_TRUE(m_driver.PagesEnabled());
    EXPECT_TRUE(line.Sim().WaitForFrame(0x2A, 5000, keepAlives + 1)) << "the keep-alive goes on";
}

TEST_F(Soak, RandomBytesAtFullLineRateWhileConnected)
{
    const DWORD runMs = SoakProfile::Seconds(20u, 600u) * 1000u;
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false, true);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_NO_FATAL_FAILURE(WarmUp());
    ASSERT_TRUE(m_driver.Connect());
    ASSERT_TRUE(line.Sim().WaitForFrame(0x21, 3000));
    const SoakCounters before = Quiet();
    Report("random", "before", before);
    line.Sim().ClearRecords();
    m_driver.Responsiveness().TakePhase();

    // The line is kept busy at 9600 baud: whenever the simulator has written all it was given,
    // it gets 128 bytes more (133 ms of line), looked at every 10 ms, so it nearly always has
    // bytes to send while a reply waits at most 128 bytes behind the noise. (Asking for what it
    // has written would copy its whole record under its lock and slow it as the run goes on.)
    const double start = line.Sim().NowMs();
    const double probeStart = CResponsivenessProbe::NowMs();
    size_t queued = 0;
    uint32_t seed = 0xC0FFEEu;
    DWORD nextReport = GetTickCount() + runMs / 5;
    for (;;) {
        const double now = line.Sim().NowMs() - start;
        if (now >= runMs) break;
        if (line.Sim().WaitUntilSent(0)) {
            line.Sim().SendRandom(128, seed++);
            queued += 128;
        }
        Sleep(10);
        ASSERT_TRUE(m_driver.IsRunning());
        if (GetTickCount() >= nextReport) {
            Report("random", "running", m_driver.Sample());
            nextReport += runMs / 5;
        }
    }
    ASSERT_TRUE(line.Sim().WaitUntilSent(10000));
    const double lineMs = line.Sim().NowMs() - start;
    std::printf("[soak] random     %zu random bytes in %.1f s (%.0f %% of the line)\n", queued, lineMs / 1000.0,
                queued * CSimulatorPort::kByteTimeMs / lineMs * 100.0);
    const SoakCounters after = Quiet();
    Report("random", "after", after);
    const ResponsivenessFigures answers = m_driver.Responsiveness().TakePhase();
    std::printf("[soak] random     longest answer asked %.1f s into the noise; keep-alives at",
                (answers.maxAtMs - probeStart) / 1000.0);
    for (const auto& f : line.Sim().FramesWithCode(0x2A)) std::printf(" %.1f", (f.timeMs - start) / 1000.0);
    std::printf(" s\n");
    // The receive pump drops the noise as fast as it comes, so the window keeps answering and
    // the keep-alive replies behind the noise are found in time: the link stays.
    ExpectAnswered("random", answers, kAnswerLimitMs);
    EXPECT_EQ(after.threads, before.threads) << "the port is still open";
    EXPECT_TRUE(m_driver.PagesEnabled());
    EXPECT_LE(after.handles, before.handles + kHandleSlack);
    EXPECT_LE(after.privateBytes, before.privateBytes + kPrivateSlack);

    // And the user gets the controller back as after any session: disconnect, connect.
    const auto keepAlives = line.Sim().FramesWithCode(0x2A).size();
    std::printf("[soak] random     %zu keep-alives reached the controller through the noise\n", keepAlives);
    EXPECT_GE(double(keepAlives), lineMs / 3000.0 * 0.5) << "the keep-alive went on through the noise";
    ASSERT_TRUE(m_driver.Disconnect());
    ASSERT_TRUE(m_driver.Connect()) << "the controller is found again after the noise";
    ASSERT_TRUE(m_driver.Disconnect());
    const SoakCounters end = Settled(before.threads - 3);
    Report("random", "end", end);
    EXPECT_LE(end.handles, before.handles + kHandleSlack);
}

TEST_F(Soak, DeviceNodeRemovedMidSearchCancelsTheSearchEveryTime)
{
    const int rounds = SoakProfile::Pick(4, 50);
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, true);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    SoakCounters before;
    // Round 0 warms up; the reference sample follows it.
    for (int i = 0; i <= rounds; ++i) {
        line.Sim().ClearRecords();
        ASSERT_TRUE(m_driver.StartSearch()) << "round " << i;
        ASSERT_TRUE(line.Sim().WaitForFrame(0x26, 3000)) << "round " << i << ": the port is being tried";
        line.RemoveNode();
        CPortDeviceNode::BroadcastDeviceChange();
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_driver.IdleLook() && m_driver.Status().empty(); }, 6000))
            << "round " << i << ": the search was cancelled";
        ASSERT_TRUE(line.RestoreNode());
        if (i == 0) {
            before = Settled(1);
            Report("unplug-s", "before", before);
            m_driver.Responsiveness().TakePhase();
        }
    }
    const SoakCounters after = Settled(before.threads);
    Report("unplug-s", "after", after);
    ExpectNoGrowth("unplug-s", before, after);
    ExpectAnswered("unplug-s", m_driver.Responsiveness().TakePhase(), HeldLimitMs());
}

TEST_F(Soak, DeviceNodeRemovedMidUploadEndsTheUploadAndTheConnection)
{
    const int rounds = SoakProfile::Pick(2, 10);
    // 24 blocks of 256 bytes on a paced line: about 7 s of upload, removed after 4 blocks.
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false, true);
    const std::wstring image = WriteImage(MakeImage(24, 256, kSimModel));
    ASSERT_NO_FATAL_FAILURE(StartApp());
    SoakCounters before;
    unsigned dialogHandles = 0;
    // Round 0 warms up; the reference sample follows it.
    for (int i = 0; i <= rounds; ++i) {
        // An upload cut short may leave the controller in its boot loader (a block it got only
        // in part is never answered); the user then restarts the controller.
        line.Sim().LeaveBootLoader();
        line.Sim().ClearRecords();
        ASSERT_TRUE(m_driver.Connect()) << "round " << i;
        // Upgrade pressed while the status exchange of the connection is still on the line
        // is another story (its reply reaches the boot loader's page): let it end first.
        ASSERT_TRUE(line.Sim().WaitForFrame(0x21, 3000)) << "round " << i;
        ASSERT_TRUE(line.Sim().WaitUntilSent(3000)) << "round " << i;
        Sleep(100);
        ASSERT_TRUE(m_driver.ShowFirmwarePage()) << "round " << i;
        if (!m_driver.App().IsEnabled(IDC_FIRMWARE_BUTTON_START) ||
            m_driver.App().Text(IDC_FIRMWARE_EDIT_PATH) != image) {
            // The system's open-file dialog keeps one registry key open per use under Wine
            // (the program only calls GetOpenFileNameW); those are counted apart.
            const unsigned keysBefore = m_driver.Sample().handles;
            ReportHandleTypes("unplug-u", "dialog", m_driver.App().Process());
            ASSERT_TRUE(m_driver.ChooseFirmware(image)) << "round " << i;
            ReportHandleTypes("unplug-u", "chosen", m_driver.App().Process());
            if (i > 0) {
                const unsigned keysAfter = m_driver.Sample().handles;
                if (keysAfter > keysBefore) dialogHandles += keysAfter - keysBefore;
            }
        }
        line.Sim().ClearRecords();
        ASSERT_TRUE(m_driver.PressUpgrade());
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_driver.Uploading(); }, 3000)) << "round " << i;
        ASSERT_TRUE(line.Sim().WaitForBootBlocks(4, 10000)) << "round " << i;

        line.RemoveNode();
        CPortDeviceNode::BroadcastDeviceChange();
        // The port is closed at once; the upload notices it at its next tick and says so.
        HWND box = m_driver.App().FindMessageBox(20000);
        ASSERT_NE(box, nullptr) << "round " << i << ": the upload's end was not reported";
        const std::wstring failed = m_driver.Lang(L"IDS_FWMSG_UPLOAD_FAILED");
        EXPECT_EQ(CAppUnderTest::TextOf(box), failed.substr(failed.rfind(L'\n') + 1)) << "round " << i;
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK)) << "round " << i;
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_driver.UploadEnded(); }, 5000))
            << "round " << i << ": the upload ended";
        EXPECT_LT(line.Sim().BootBlocks().size(), size_t(24)) << "round " << i << ": the upload stopped";
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_driver.IdleLook(); }, 5000))
            << "round " << i << ": disconnected";
        ASSERT_TRUE(line.RestoreNode());
        ReportHandleTypes("unplug-u", ("round " + std::to_string(i)).c_str(), m_driver.App().Process());
        if (i == 0) {
            before = Settled(1);
            Report("unplug-u", "before", before);
            m_driver.Responsiveness().TakePhase();
        }
    }
    SoakCounters after = Settled(before.threads);
    Report("unplug-u", "after", after);
    std::printf("[soak] unplug-u   %u handle(s) kept by the open-file dialog\n", dialogHandles);
    after.handles = after.handles >= dialogHandles ? after.handles - dialogHandles : 0;
    ExpectNoGrowth("unplug-u", before, after);
    ExpectAnswered("unplug-u", m_driver.Responsiveness().TakePhase(), HeldLimitMs());
}

TEST_F(Soak, ControllerSilentMidSessionEndsTheConnectionThenIsFoundAgain)
{
    const int rounds = SoakProfile::Pick(2, 20);
    CEndToEndRig& line = AddLine(kControllerAppPort, kControllerSimPort, false);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_NO_FATAL_FAILURE(WarmUp());
    const SoakCounters before = Settled(1);
    Report("silent", "before", before);
    m_driver.Responsiveness().TakePhase();
    ResponsivenessFigures lostPhases;
    ResponsivenessFigures overall;

    for (int i = 1; i <= rounds; ++i) {
        line.Sim().ClearRecords();
        ASSERT_TRUE(m_driver.Connect()) << "round " << i;
        // The pages come up with the settings; the status exchange that follows them must
        // be over before the line goes silent, or its own time-out ends the link at once.
        ASSERT_TRUE(line.Sim().WaitForFrame(0x21, 3000)) << "round " << i;
        ASSERT_TRUE(line.Sim().WaitUntilSent(3000)) << "round " << i;
        // The connection's own refresh is behind us; the phase to Lost starts here.
        const ResponsivenessFigures connect = m_driver.Responsiveness().TakePhase();
        overall.maxMs = std::max(overall.maxMs, connect.maxMs);
        overall.missed += connect.missed;
        const double connectedAt = line.Sim().NowMs();
        const std::vector<SimFrame> connectFrames = line.Sim().Frames();
        const std::vector<uint8_t> sentBytes = line.Sim().SentBytes();
        const std::vector<SimRawChunk> rawConnect = line.Sim().RawChunks();
        line.SetSilent(true);
        line.Sim().ClearRecords();
        // The next keep-alive goes unanswered; its reply time-out ends the connection.
        if (!line.Sim().WaitForFrame(0x2A, 6000)) {
            std::printf("[soak] silent     round %d: no keep-alive; frames of the connection (ms before silence):", i);
            for (const SimFrame& f : connectFrames) std::printf(" 0x%02X at %.0f", f.code, connectedAt - f.timeMs);
            std::printf("; since: %zu raw chunks, %zu frames; program threads %u, pages %s\n",
                        line.Sim().RawChunks().size(), line.Sim().Frames().size(), m_driver.Sample().threads,
                        m_driver.PagesEnabled() ? "enabled" : "disabled");
            // What the controller wrote and read during the connection, for telling why.
            std::printf("[soak] silent     controller wrote %zu bytes:", sentBytes.size());
            for (size_t k = 0; k < sentBytes.size(); ++k) std::printf(" %02X", sentBytes[k]);
            std::printf("\n[soak] silent     controller read (ms before silence: bytes):");
            for (const auto& c : rawConnect) {
                std::printf(" [%.0f:", connectedAt - c.timeMs);
                for (uint8_t b : c.bytes) std::printf(" %02X", b);
                std::printf("]");
            }
            std::printf("\n");
            FAIL() << "round " << i << ": no keep-alive within 6 s of the connection";
        }
        const std::wstring disconnected = m_driver.Lang(L"IDS_MSG_DISCONNECT");
        EXPECT_TRUE(
            CAppUnderTest::WaitFor([&] { return m_driver.IdleLook() && m_driver.Status() == disconnected; }, 5000))
            << "round " << i << ": the connection ends as Disconnect ends it";
        line.Sim().ClearRecords();
        Sleep(3500);
        EXPECT_TRUE(line.Sim().Frames().empty()) << "round " << i << ": the port is closed";
        // Up to the end of the connection nothing holds the window's thread for long but the
        // disconnect itself.
        const ResponsivenessFigures lost = m_driver.Responsiveness().TakePhase();
        Report("silent", "to the end", lost);
        EXPECT_LE(lost.maxMs, HeldLimitMs()) << "round " << i << ": from the connection to its end";
        EXPECT_EQ(lost.missed, 0u) << "round " << i;
        lostPhases.probes += lost.probes;

        line.SetSilent(false);
        ASSERT_TRUE(m_driver.Connect()) << "round " << i << ": the controller is found again";
        ASSERT_TRUE(m_driver.Disconnect()) << "round " << i;
    }
    const SoakCounters after = Settled(before.threads);
    Report("silent", "after", after);
    ExpectNoGrowth("silent", before, after);
    EXPECT_GT(lostPhases.probes, 0u);
    ResponsivenessFigures rest = m_driver.Responsiveness().TakePhase();
    rest.maxMs = std::max(rest.maxMs, overall.maxMs);
    rest.missed += overall.missed;
    ExpectAnswered("silent", rest, HeldLimitMs());
}
