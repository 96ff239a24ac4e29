// CSimulatorPort over a real virtual COM pair: the test plays the program with plain Win32
// calls on one end, the simulator sits on the other.
#include "base/ScopedHandle.h"
#include "sim/SimulatorPort.h"
#include "tests/sim/PacedWrites.h"
#include "tests/sim/SimTestBytes.h"
#include "tests/support/TestClock.h"
#include "tests/support/VirtualComPair.h"
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

// The program's end of the line: a plain blocking handle with a read time-out.
class CTestLine {
public:
    // A failed open leaves the handle invalid and skips the line settings. The constructor reports
    // nothing itself, so each test asserts IsOpen() before using the line.
    explicit CTestLine(int port)
    {
        wchar_t name[32];
        // The string comes out as \\.\COM30 for port 30. Without the device prefix Windows opens
        // only COM1 to COM9 by name, and the tests use ports from 30 up.
        swprintf(name, 32, L"\\\\.\\COM%d", port);
        m_h.Reset(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!m_h.IsValid()) return;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // The current state is read first so that the DCB fields not set below keep the values the
        // driver already had.
        GetCommState(m_h, &dcb);
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        SetCommState(m_h, &dcb);
        // Each read returns with what came within 20 ms (or as soon as it has all it asked for).
        COMMTIMEOUTS t{};
        // The other members stay zero, so there is no limit on the gap between bytes and writes
        // have no time-out.
        t.ReadTotalTimeoutConstant = 20;
        SetCommTimeouts(m_h, &t);
    }
    bool IsOpen() const { return m_h.IsValid(); }

    bool Write(const std::vector<uint8_t>& bytes)
    {
        DWORD n = 0;
        // A write that took only part of the bytes counts as a failure too.
        return WriteFile(m_h, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
    }
    // Reads until `count` bytes came or timeoutMs passed; returns what came.
    std::vector<uint8_t> Read(size_t count, unsigned timeoutMs)
    {
        std::vector<uint8_t> got;
        ULONGLONG end = GetTickCount64() + timeoutMs;
        // A read that times out succeeds with n == 0, so the loop simply tries again. The deadline
        // is checked only between reads, so the call can overrun it by about one 20 ms read.
        while (got.size() < count && GetTickCount64() < end) {
            uint8_t buf[512];
            DWORD n = 0;
            // Asking for no more than is still missing leaves later bytes queued for the next
            // Read, which lets a test take a reply in parts.
            DWORD want = DWORD(std::min<size_t>(sizeof buf, count - got.size()));
            if (!ReadFile(m_h, buf, want, &n, nullptr)) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

private:
    CScopedFileHandle m_h;
};

// 30 bytes: F1, 41 00, the code 46, 24 payload bytes, a checksum and F2. The bytes between F1 and
// the checksum add up to 0x3FA, and its low seven bits give 0x7A.
const char* const kIdentityReply =
    "F1 41 00 46 53 49 4D 2D 38 43 48 2D 46 4F 44 4E 00 00 00 00 00 00 00 38 02 05 06 01 7A F2";

} // namespace

TEST(SimulatorPort, AnswersARawIdentityRequest)
{
    // Locals are destroyed in reverse order, so the line and the simulator let go of their ports
    // before the pair is removed. Later tests reuse the same port numbers.
    CVirtualComPair pair(30, 31);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    ASSERT_EQ(sim.Start(31), 1);
    CTestLine line(30);
    ASSERT_TRUE(line.IsOpen());

    // The checksum is 0x41 + 0x00 + 0x26 = 0x67.
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 26 67 F2")));
    EXPECT_EQ(HexText(line.Read(30, 3000)), kIdentityReply);
    ASSERT_TRUE(sim.WaitForFrame(0x26, 1000));
    auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(HexText(frames[0].bytes), "F1 41 00 26 67 F2");
    EXPECT_LE(frames[0].timeMs, sim.NowMs());
    EXPECT_EQ(HexText(sim.SentBytes()), kIdentityReply);
    EXPECT_EQ(HexText(sim.RawBytes()), "F1 41 00 26 67 F2");
}

TEST(SimulatorPort, SettingsGivenByATestAreReadAndWritten)
{
    CVirtualComPair pair(32, 33);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    CControllerModel::Block block{};
    // Index 17 is the 0x11 in the requests below, and 250 is the FA expected back.
    block[17] = 250;
    sim.SetSettings(block);
    sim.SetStatus({0x04, 0, 0, 0xFF, 0x01, 0x08});
    ASSERT_EQ(sim.Start(33), 1);
    CTestLine line(32);
    ASSERT_TRUE(line.IsOpen());

    ASSERT_TRUE(line.Write(CControllerModel::MakeFrame(0x27, Bytes("11 00 00 00 01 00"))));
    EXPECT_EQ(HexText(line.Read(13, 3000)), HexText(CControllerModel::MakeFrame(0x47, Bytes("11 00 00 00 01 00 FA"))));
    // Writes 07 at index 0x11. The sum 0x41 + 0x28 + 0x11 + 0x01 + 0x07 is 0x82, which kept to
    // seven bits gives the checksum 02.
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 28 11 00 00 00 01 00 07 02 F2")));
    EXPECT_EQ(HexText(line.Read(7, 3000)), "F1 41 00 48 00 09 F2");
    EXPECT_EQ(sim.Settings()[17], 7);
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 21 00 62 F2")));
    EXPECT_EQ(HexText(line.Read(12, 3000)), HexText(CControllerModel::MakeFrame(0x41, Bytes("04 00 00 FF 01 08"))));
}

TEST(SimulatorPort, LateAndSplitReplyArrivesWholeAfterItsDelay)
{
    CVirtualComPair pair(34, 35);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    SimFaultOptions f;
    f.replyDelayMs = 300;
    f.splitPieceBytes = 10;
    f.splitPauseMs = 50;
    // These two bytes come ahead of the frame and count towards the pieces: 2 + 30 = 32 bytes go
    // out as 10, 10, 10 and 2.
    f.garbageBefore = {0x00, 0x55};
    sim.SetFaults(f);
    ASSERT_EQ(sim.Start(35), 1);
    CTestLine line(34);
    ASSERT_TRUE(line.IsOpen());

    ULONGLONG t0 = GetTickCount64();
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 26 67 F2")));
    // 150 ms is half the reply delay, so even the leading garbage must not have come yet.
    EXPECT_TRUE(line.Read(2, 150).empty()); // still waiting
    std::vector<uint8_t> got = line.Read(32, 3000);
    ULONGLONG elapsed = GetTickCount64() - t0;
    EXPECT_EQ(HexText(got), std::string("00 55 ") + kIdentityReply);
    // Four pieces have three pauses between them, so the floor is 300 + 150 - 30 = 420 ms, the 30
    // being slack for timing.
    EXPECT_GE(elapsed, 300u + 3 * 50u - 30u); // 32 bytes in 4 pieces
}

TEST(SimulatorPort, PacedReplyLeavesOneByteAWriteAtTheLinesPace)
{
    CVirtualComPair pair(36, 37);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    CControllerModel::Block block{};
    // Multiplying by the odd number 7 gives each of the 127 bytes a different value modulo 256 (3,
    // 10, 17, ...), so a lost, repeated or swapped byte shows up in the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 3);
    sim.SetSettings(block);
    ASSERT_EQ(sim.Start(37, true), 1);
    CTestLine line(36);
    ASSERT_TRUE(line.IsOpen());
    const double b = CSimulatorPort::kByteTimeMs;

    // The request and the reply each take their line time; delays can only add to it.
    double t0 = TestClockMs();
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 26 67 F2")));
    EXPECT_EQ(HexText(line.Read(30, 3000)), kIdentityReply);
    // 36 is the 6 bytes of the request plus the 30 of the reply.
    EXPECT_GE(TestClockMs() - t0, 36 * b);
    // Having read the last byte here does not mean the simulator has finished its own records, so
    // the test waits before it looks at them.
    ASSERT_TRUE(sim.WaitUntilSent(1000));
    EXPECT_EQ(PacedWritesProblem(sim, 30), "");
    EXPECT_EQ(HexText(sim.SentBytes()), kIdentityReply);

    // Drops the identity exchange, so that the checks at the end see only the 139 bytes of the
    // second reply.
    sim.ClearRecords();
    // Asks for 0x7F = 127 bytes from index 0, the whole block.
    std::vector<uint8_t> payload = Bytes("00 00 00 00 7F 00");
    ASSERT_TRUE(line.Write(CControllerModel::MakeFrame(0x27, payload)));
    payload.insert(payload.end(), block.begin(), block.end());
    const std::vector<uint8_t> reply = CControllerModel::MakeFrame(0x47, payload);
    // 4 leading bytes, the 6 repeated request bytes, 127 settings, checksum and F2 make 139.
    ASSERT_EQ(reply.size(), 139u);
    // The first byte is read alone so that its arrival can be timed. The remaining 138 then span
    // 138 byte times.
    std::vector<uint8_t> got = line.Read(1, 3000);
    double first = TestClockMs();
    std::vector<uint8_t> rest = line.Read(138, 3000);
    double last = TestClockMs();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(HexText(got), HexText(reply));
    // From the first byte to the last: 138 byte times, less a generous allowance for a first
    // byte that reached this end late.
    EXPECT_GE(last - first, 138 * b - 50.0);
    ASSERT_TRUE(sim.WaitUntilSent(1000));
    EXPECT_EQ(PacedWritesProblem(sim, 139), "");
    EXPECT_EQ(HexText(sim.SentBytes()), HexText(reply));
}

TEST(SimulatorPort, BootUploadOverTheLine)
{
    CVirtualComPair pair(38, 39);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    // The script is used up in order: the first entry answers the FE C0 40 FD command and the
    // second the first block. With nothing left in it, the repeated block is acknowledged.
    sim.SetBootScript({SimBootReply::Acknowledge(), SimBootReply::Refusal(0x3F)});
    ASSERT_EQ(sim.Start(39), 1);
    CTestLine line(38);
    ASSERT_TRUE(line.IsOpen());

    ASSERT_TRUE(line.Write({0xFE, 0xC0, 0x40, 0xFD}));
    EXPECT_EQ(HexText(line.Read(1, 3000)), "11");
    EXPECT_TRUE(sim.InBootLoader());
    // The two leading bytes are the length, high byte first: 0x0100 = 256.
    std::vector<uint8_t> block = {0x01, 0x00};
    for (int i = 0; i < 256; ++i) block.push_back(uint8_t(i));
    ASSERT_TRUE(line.Write(block));
    EXPECT_EQ(HexText(line.Read(1, 3000)), "3F"); // refused: sent again
    ASSERT_TRUE(line.Write(block));
    EXPECT_EQ(HexText(line.Read(1, 3000)), "11");
    // Waits for two blocks because the refused one counts here as well, while AcceptedBootBlocks
    // holds only the repeat.
    ASSERT_TRUE(sim.WaitForBootBlocks(2, 1000));
    auto accepted = sim.AcceptedBootBlocks();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], block);

    sim.LeaveBootLoader();
    // An answered frame shows that the simulator has gone back from raw boot bytes to framed
    // requests.
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 2A 00 6B F2")));
    EXPECT_EQ(HexText(line.Read(6, 3000)), "F1 41 00 4A 0B F2");
}

TEST(SimulatorPort, InjectedBytesReachTheLine)
{
    CVirtualComPair pair(30, 31);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    ASSERT_EQ(sim.Start(31), 1);
    CTestLine line(30);
    ASSERT_TRUE(line.IsOpen());

    // No request comes before this, so the bytes must reach the line without the program asking.
    sim.SendRaw(Bytes("F1 41 00 41 00 00 00 00 00 01 03 F2"));
    EXPECT_EQ(HexText(line.Read(12, 3000)), "F1 41 00 41 00 00 00 00 00 01 03 F2");
    sim.SendRandom(100, 7);
    EXPECT_EQ(line.Read(100, 3000).size(), 100u);
    EXPECT_TRUE(sim.WaitUntilSent(1000));
    // 12 raw bytes plus 100 random ones.
    EXPECT_EQ(sim.SentBytes().size(), 112u);
}

TEST(SimulatorPort, WaitForFrameGivesUpAtItsTimeOut)
{
    CSimulatorPort sim;
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(sim.WaitForFrame(0x26, 200));
    // The floor is 50 ms under the time-out because GetTickCount64 moves in steps of some 10 to 16
    // ms.
    EXPECT_GE(GetTickCount64() - t0, 150u);
}

TEST(SimulatorPort, MissingPortIsNotStarted)
{
    CSimulatorPort sim;
    // Start tells three cases apart: 1 for started, 0 for already running and -1 for a port it
    // could not open.
    EXPECT_EQ(sim.Start(39), -1); // no pair on 39 now
    EXPECT_FALSE(sim.IsRunning());
}

TEST(SimulatorPort, StopEndsItAndItCanBeStartedAgain)
{
    CVirtualComPair pair(32, 33);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CSimulatorPort sim;
    for (int i = 0; i < 5; ++i) {
        // Getting 1 again in each round also shows that the Stop before it released the port.
        ASSERT_EQ(sim.Start(33), 1);
        EXPECT_EQ(sim.Start(33), 0); // already running
        EXPECT_TRUE(sim.IsRunning());
        Sleep(20);
        sim.Stop(); // returns once the thread has ended
        EXPECT_FALSE(sim.IsRunning());
    }
    ASSERT_EQ(sim.Start(33), 1);
    CTestLine line(32);
    ASSERT_TRUE(line.IsOpen());
    ASSERT_TRUE(line.Write(Bytes("F1 41 00 2A 00 6B F2")));
    EXPECT_EQ(HexText(line.Read(6, 3000)), "F1 41 00 4A 0B F2");
}

TEST(SimulatorPort, DestroyedPairDoesNotStopTheSimulatorFromStopping)
{
    // Declared outside the inner block so that, unlike in the other tests, the simulator outlives
    // its pair.
    CSimulatorPort sim;
    {
        CVirtualComPair pair(34, 35);
        ASSERT_TRUE(pair.IsReady()) << pair.Error();
        ASSERT_EQ(sim.Start(35), 1);
        pair.Destroy();
        // Gives the simulator's thread time to run into the vanished port before it is told to
        // stop.
        Sleep(200);
    }
    // A Stop that waited for ever on the dead port would hang the test here.
    sim.Stop();
    EXPECT_FALSE(sim.IsRunning());
}

TEST(SimulatorPort, AnswersOnlyOnThePortItRunsOn)
{
    CVirtualComPair empty(36, 37); // nobody plays the controller on 37
    CVirtualComPair used(38, 39);
    ASSERT_TRUE(empty.IsReady()) << empty.Error();
    ASSERT_TRUE(used.IsReady()) << used.Error();
    CSimulatorPort sim;
    ASSERT_EQ(sim.Start(39), 1);
    CTestLine silentLine(36), answeringLine(38);
    ASSERT_TRUE(silentLine.IsOpen());
    ASSERT_TRUE(answeringLine.IsOpen());

    ASSERT_TRUE(silentLine.Write(Bytes("F1 41 00 26 67 F2")));
    ASSERT_TRUE(answeringLine.Write(Bytes("F1 41 00 26 67 F2")));
    EXPECT_EQ(HexText(answeringLine.Read(30, 3000)), kIdentityReply);
    // Read after the other line has its full answer, so a reply sent to the wrong port would have
    // had time to show up.
    EXPECT_TRUE(silentLine.Read(1, 300).empty());
    EXPECT_EQ(sim.Frames().size(), 1u);
}
