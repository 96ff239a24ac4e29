// CSimulatorPort as a device server on a loopback TCP port: the test plays the program's
// network client with plain Winsock calls.
#include "sim/SimSocket.h"
#include "sim/SimulatorPort.h"
#include "tests/sim/PacedWrites.h"
#include "tests/sim/SimTestBytes.h"
#include "tests/support/TestClock.h"
#include <gtest/gtest.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The program's end: a blocking TCP client that reads with a time-out.
class CTestTcpClient {
public:
    enum class End {
        Open,   // nothing ended it
        Closed, // the server closed it in order (under Wine also a cut: its reset is not sent)
        Reset   // it was cut (a reset, or another error)
    };

    explicit CTestTcpClient(uint16_t port)
    {
        if (!SimWinsockReady()) return;
        m_s.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!m_s.IsValid()) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            m_s.Close();
            return;
        }
        BOOL on = TRUE;
        setsockopt(m_s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    }
    bool IsOpen() const { return m_s.IsValid(); }
    void Close() { m_s.Close(); }

    bool Send(const std::vector<uint8_t>& bytes)
    {
        return send(m_s, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0) == int(bytes.size());
    }
    // Reads until `count` bytes came, the connection ended or timeoutMs passed; returns what came.
    std::vector<uint8_t> Read(size_t count, unsigned timeoutMs)
    {
        std::vector<uint8_t> got;
        const double end = TestClockMs() + timeoutMs;
        while (got.size() < count && m_end == End::Open) {
            double left = end - TestClockMs();
            if (!Readable(left > 0 ? left : 0)) break;
            char buffer[512];
            int n = recv(m_s, buffer, int(std::min<size_t>(sizeof buffer, count - got.size())), 0);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
                m_readTimes.push_back(TestClockMs());
            } else {
                m_end = n == 0 ? End::Closed : End::Reset;
            }
        }
        return got;
    }
    // Waits until the server ends the connection (any bytes before are read and dropped).
    End WaitForEnd(unsigned timeoutMs)
    {
        const double end = TestClockMs() + timeoutMs;
        while (m_end == End::Open && TestClockMs() < end) Read(4096, unsigned(std::max(1.0, end - TestClockMs())));
        return m_end;
    }
    // When each read that returned bytes did (TestClockMs).
    const std::vector<double>& ReadTimes() const { return m_readTimes; }

private:
    bool Readable(double timeoutMs)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_s.Get(), &set);
        timeval tv{long(timeoutMs / 1000), long(std::fmod(timeoutMs, 1000.0) * 1000)};
        return select(0, &set, nullptr, nullptr, &tv) == 1;
    }

    CSimSocket m_s;
    End m_end = End::Open;
    std::vector<double> m_readTimes;
};

// A 0xFF data byte as telnet sends it.
std::vector<uint8_t> IacDoubled(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0xFF);
    }
    return out;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char* const kIdentityRequest = "F1 41 00 26 67 F2";
const char* const kIdentityReply =
    "F1 41 00 46 53 49 4D 2D 38 43 48 2D 46 4F 44 4E 00 00 00 00 00 00 00 38 02 05 06 01 7A F2";
// What an RFC 2217 client opens with: com port option, binary and no go-ahead both ways,
// then 9600 8N1 and no flow control; and all the server answers to it.
const char* const kOpening = "FF FB 2C FF FB 00 FF FD 00 FF FB 03 FF FD 03";
const char* const kOpeningAnswer = "FF FD 2C FF FD 00 FF FB 00 FF FD 03 FF FB 03";
const char* const kLineSetup = "FF FA 2C 01 00 00 25 80 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
                               "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0";
const char* const kLineSetupAnswer = "FF FA 2C 65 00 00 25 80 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 "
                                     "FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0";

struct ModeCase {
    const char* name;
    SimNetMode mode;
    const char* opening;       // what the client sends before its request
    const char* openingAnswer; // what the server answers to it
    bool iacDoubled;           // a 0xFF data byte travels as FF FF
};

const ModeCase kModes[] = {
    {"Raw", SimNetMode::Raw, "", "", false},
    {"Rfc2217", SimNetMode::Rfc2217, kOpening, kOpeningAnswer, true},
};

class SimulatorNet : public ::testing::TestWithParam<ModeCase> {};

} // namespace

TEST_P(SimulatorNet, RequestAndReplyTravelWithTheirExactBytes)
{
    const ModeCase& m = GetParam();
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, m.mode), 1);
    ASSERT_NE(sim.TcpPort(), 0);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());

    const std::vector<uint8_t> answer = Bytes(m.openingAnswer);
    ASSERT_TRUE(client.Send(Joined(Bytes(m.opening), Bytes(kIdentityRequest))));
    EXPECT_EQ(HexText(client.Read(answer.size() + 30, 3000)), HexText(Joined(answer, Bytes(kIdentityReply))));
    ASSERT_TRUE(sim.WaitUntilSent(1000));
    EXPECT_EQ(HexText(sim.NetBytesReceived()), HexText(Joined(Bytes(m.opening), Bytes(kIdentityRequest))));
    EXPECT_EQ(HexText(sim.NetBytesSent()), HexText(Joined(answer, Bytes(kIdentityReply))));
    // The serial side's records hold the controller's bytes only.
    EXPECT_EQ(HexText(sim.RawBytes()), kIdentityRequest);
    EXPECT_EQ(HexText(sim.SentBytes()), kIdentityReply);
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(sim.Frames()[0].code, 0x26);
    EXPECT_EQ(sim.NetConnections(), 1u);
}

TEST_P(SimulatorNet, DataByteFfTravelsAsTheModeWantsBothWays)
{
    const ModeCase& m = GetParam();
    CSimulatorPort sim;
    CControllerModel::Block block = CControllerModel::DefaultSettings();
    block[5] = 0xFF;
    sim.SetSettings(block);
    ASSERT_EQ(sim.StartTcp(0, m.mode), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(client.Send(Bytes(m.opening)));
    ASSERT_EQ(HexText(client.Read(Bytes(m.openingAnswer).size(), 3000)), m.openingAnswer);
    auto framed = [&](const std::vector<uint8_t>& b) { return m.iacDoubled ? IacDoubled(b) : b; };

    // A settings value 0xFF in a block reply.
    std::vector<uint8_t> payload = Bytes("00 00 00 00 7F 00");
    ASSERT_TRUE(client.Send(CControllerModel::MakeFrame(0x27, payload)));
    payload.insert(payload.end(), block.begin(), block.end());
    const std::vector<uint8_t> reply = CControllerModel::MakeFrame(0x47, payload);
    const std::vector<uint8_t> wire = framed(reply);
    EXPECT_EQ(HexText(client.Read(wire.size(), 3000)), HexText(wire));
    ASSERT_TRUE(sim.WaitUntilSent(1000));
    EXPECT_EQ(HexText(sim.SentBytes()), HexText(reply));

    // A write whose data holds 0xFF reaches the controller as one byte.
    sim.ClearRecords();
    const std::vector<uint8_t> write = CControllerModel::MakeFrame(0x28, Bytes("11 00 00 00 02 00 FF 2A"));
    ASSERT_TRUE(client.Send(framed(write)));
    EXPECT_EQ(HexText(client.Read(7, 3000)), "F1 41 00 48 00 09 F2");
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(HexText(sim.Frames()[0].bytes), HexText(write));
    EXPECT_EQ(sim.Settings()[17], 0xFF);
    EXPECT_EQ(sim.Settings()[18], 0x2A);
}

INSTANTIATE_TEST_SUITE_P(SimulatorNet, SimulatorNet, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(SimulatorNetRfc2217, RecordsTheLineSettingsTheClientSets)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Rfc2217), 1);
    EXPECT_FALSE(sim.NetLineSettings().baudSet);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());

    ASSERT_TRUE(client.Send(Joined(Bytes(kOpening), Bytes(kLineSetup))));
    const std::string answer = std::string(kOpeningAnswer) + " " + kLineSetupAnswer;
    EXPECT_EQ(HexText(client.Read(Bytes(answer).size(), 3000)), answer);
    const SimNetLineSettings s = sim.NetLineSettings();
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.dataSize, 8);
    EXPECT_EQ(s.parity, 1);
    EXPECT_EQ(s.stopSize, 1);
    EXPECT_TRUE(s.baudSet && s.dataSizeSet && s.paritySet && s.stopSizeSet);
    EXPECT_EQ(s.controls, std::vector<uint8_t>{1});
    // Nothing of it reached the controller.
    EXPECT_TRUE(sim.RawBytes().empty());
}

TEST(SimulatorNetRfc2217, WithoutBinaryACarriageReturnTravelsAsCrNul)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Rfc2217), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());

    // The client agrees the com port option only, so both directions are the virtual terminal.
    ASSERT_TRUE(client.Send(Bytes("FF FB 2C")));
    ASSERT_EQ(HexText(client.Read(3, 3000)), "FF FD 2C");
    const std::vector<uint8_t> write = CControllerModel::MakeFrame(0x28, Bytes("11 00 00 00 01 00 0D"));
    std::vector<uint8_t> nvt;
    for (uint8_t b : write) {
        nvt.push_back(b);
        if (b == 0x0D) nvt.push_back(0x00);
    }
    ASSERT_TRUE(client.Send(nvt));
    EXPECT_EQ(HexText(client.Read(7, 3000)), "F1 41 00 48 00 09 F2");
    EXPECT_EQ(sim.Settings()[17], 0x0D);

    ASSERT_TRUE(client.Send(CControllerModel::MakeFrame(0x27, Bytes("11 00 00 00 01 00"))));
    std::vector<uint8_t> reply = CControllerModel::MakeFrame(0x47, Bytes("11 00 00 00 01 00 0D"));
    std::vector<uint8_t> expected;
    for (uint8_t b : reply) {
        expected.push_back(b);
        if (b == 0x0D) expected.push_back(0x00);
    }
    EXPECT_EQ(HexText(client.Read(expected.size(), 3000)), HexText(expected));
}

TEST(SimulatorNetRfc2217, RefusedComPortOptionLeavesThePlainConnection)
{
    CSimulatorPort sim;
    sim.SetRefuseComPortOption(true);
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Rfc2217), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());

    ASSERT_TRUE(client.Send(Bytes("FF FB 2C FF FA 2C 01 00 00 25 80 FF F0")));
    ASSERT_TRUE(client.Send(Bytes(kIdentityRequest)));
    EXPECT_EQ(HexText(client.Read(3 + 30, 3000)), std::string("FF FE 2C ") + kIdentityReply);
    EXPECT_FALSE(sim.NetLineSettings().baudSet);
}

TEST(SimulatorNetPacing, SerialSideRunsAtTheLinesPaceBothWays)
{
    CSimulatorPort sim;
    CControllerModel::Block block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 3);
    sim.SetSettings(block);
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());
    const double b = CSimulatorPort::kByteTimeMs;

    std::vector<uint8_t> payload = Bytes("00 00 00 00 7F 00");
    const std::vector<uint8_t> request = CControllerModel::MakeFrame(0x27, payload);
    payload.insert(payload.end(), block.begin(), block.end());
    const std::vector<uint8_t> reply = CControllerModel::MakeFrame(0x47, payload);
    ASSERT_EQ(reply.size(), 139u);

    const double sentSim = sim.NowMs();
    const double sent = TestClockMs();
    ASSERT_TRUE(client.Send(request));
    EXPECT_EQ(HexText(client.Read(139, 5000)), HexText(reply));
    const double last = client.ReadTimes().back();
    // The request's 12 bytes and the reply's 139 each take their line time; delays only add.
    EXPECT_GE(last - sent, (12 + 139) * b - 1.0);
    EXPECT_LT(last - sent, 2000.0);
    // From the first byte to the last: 138 byte times, less a generous allowance for a first
    // byte that reached this end late.
    EXPECT_GE(last - client.ReadTimes().front(), 138 * b - 50.0);
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_GE(sim.Frames()[0].timeMs, sentSim + 12 * b - 1e-6);

    // Never ahead of the line, in small sends rather than the whole reply at once.
    ASSERT_TRUE(sim.WaitUntilSent(1000));
    EXPECT_EQ(PacedWritesProblem(sim, 139), "");
    EXPECT_GE(sim.WriteCount(), 2u);
}

TEST(SimulatorNetConnections, LaterClientIsServedOnceTheEarlierClosedAndFindsTheSameController)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw), 1);
    CTestTcpClient first(sim.TcpPort());
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(first.Send(Bytes("F1 41 00 28 11 00 00 00 01 00 07 02 F2")));
    EXPECT_EQ(HexText(first.Read(7, 3000)), "F1 41 00 48 00 09 F2");

    // The second one's connect completes in the listener's queue; its request waits.
    CTestTcpClient second(sim.TcpPort());
    ASSERT_TRUE(second.IsOpen());
    ASSERT_TRUE(second.Send(CControllerModel::MakeFrame(0x27, Bytes("11 00 00 00 01 00"))));
    ASSERT_TRUE(first.Send(Bytes("F1 41 00 2A 00 6B F2")));
    EXPECT_EQ(HexText(first.Read(6, 3000)), "F1 41 00 4A 0B F2");
    EXPECT_TRUE(second.Read(1, 0).empty());
    EXPECT_EQ(sim.FramesWithCode(0x27).size(), 0u);
    EXPECT_EQ(sim.NetConnections(), 1u);

    first.Close();
    EXPECT_EQ(HexText(second.Read(13, 3000)),
              HexText(CControllerModel::MakeFrame(0x47, Bytes("11 00 00 00 01 00 07"))));
    EXPECT_EQ(sim.NetConnections(), 2u);
}

TEST(SimulatorNetConnections, ClientsInTurnAreEachServedWhicheverEndClosed)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw, false), 1);
    for (int i = 0; i < 20; ++i) {
        CTestTcpClient client(sim.TcpPort());
        ASSERT_TRUE(client.IsOpen()) << "client " << i;
        ASSERT_TRUE(client.Send(Bytes("F1 41 00 2A 00 6B F2")));
        ASSERT_EQ(HexText(client.Read(6, 3000)), "F1 41 00 4A 0B F2") << "client " << i;
        if (i % 2) {
            ASSERT_TRUE(sim.DropConnection()) << "client " << i;
            ASSERT_NE(client.WaitForEnd(3000), CTestTcpClient::End::Open) << "client " << i;
        }
    }
    EXPECT_EQ(sim.NetConnections(), 20u);
}

TEST(SimulatorNetConnections, DropConnectionCutsItAndTheNextClientIsServed)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw), 1);
    EXPECT_FALSE(sim.DropConnection()); // nobody connected
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(client.Send(Bytes(kIdentityRequest)));
    EXPECT_EQ(HexText(client.Read(30, 3000)), kIdentityReply);

    EXPECT_TRUE(sim.DropConnection());
    EXPECT_NE(client.WaitForEnd(3000), CTestTcpClient::End::Open);

    CTestTcpClient next(sim.TcpPort());
    ASSERT_TRUE(next.IsOpen());
    ASSERT_TRUE(next.Send(Bytes(kIdentityRequest)));
    EXPECT_EQ(HexText(next.Read(30, 3000)), kIdentityReply);
    EXPECT_EQ(sim.NetConnections(), 2u);
}

TEST(SimulatorNetConnections, CutAfterBootBlocksLeavesTheLastOneUnanswered)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Rfc2217), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(client.Send(Bytes(kOpening)));
    ASSERT_EQ(HexText(client.Read(15, 3000)), kOpeningAnswer);
    sim.DropConnectionAfterBootBlocks(2);

    ASSERT_TRUE(client.Send(Bytes("FE C0 40 FD")));
    EXPECT_EQ(HexText(client.Read(1, 3000)), "11");
    std::vector<uint8_t> block = {0x01, 0x00};
    for (int i = 0; i < 256; ++i) block.push_back(uint8_t(i));
    ASSERT_TRUE(client.Send(IacDoubled(block)));
    EXPECT_EQ(HexText(client.Read(1, 3000)), "11");
    ASSERT_TRUE(client.Send(IacDoubled(block)));
    EXPECT_NE(client.WaitForEnd(5000), CTestTcpClient::End::Open);

    ASSERT_EQ(sim.BootBlocks().size(), 2u);
    EXPECT_EQ(sim.BootBlocks()[1].bytes, block);
    EXPECT_EQ(HexText(sim.NetBytesSent()), std::string(kOpeningAnswer) + " 11 11");
}

TEST(SimulatorNetConnections, SilentControllerBehindAWorkingConnection)
{
    CSimulatorPort sim;
    SimFaultOptions faults;
    faults.silent = true;
    sim.SetFaults(faults);
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw), 1);
    CTestTcpClient client(sim.TcpPort());
    ASSERT_TRUE(client.IsOpen());

    ASSERT_TRUE(client.Send(Bytes(kIdentityRequest)));
    ASSERT_TRUE(sim.WaitForFrame(0x26, 3000));
    EXPECT_TRUE(client.Read(1, 300).empty());
    EXPECT_TRUE(sim.NetBytesSent().empty());

    sim.SetFaults(SimFaultOptions{});
    ASSERT_TRUE(client.Send(Bytes(kIdentityRequest)));
    EXPECT_EQ(HexText(client.Read(30, 3000)), kIdentityReply);
}

TEST(SimulatorNetConnections, StopClosesTheConnectionAndTheListener)
{
    CSimulatorPort sim;
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw), 1);
    EXPECT_EQ(sim.StartTcp(0, SimNetMode::Raw), 0); // already running
    const uint16_t port = sim.TcpPort();
    CTestTcpClient client(port);
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(sim.WaitForNetConnections(1, 3000));

    sim.Stop();
    EXPECT_FALSE(sim.IsRunning());
    EXPECT_NE(client.WaitForEnd(3000), CTestTcpClient::End::Open);
    EXPECT_FALSE(CTestTcpClient(port).IsOpen());

    // Started again, it serves the same controller.
    ASSERT_EQ(sim.StartTcp(0, SimNetMode::Raw, false), 1);
    CTestTcpClient again(sim.TcpPort());
    ASSERT_TRUE(again.IsOpen());
    ASSERT_TRUE(again.Send(Bytes(kIdentityRequest)));
    EXPECT_EQ(HexText(again.Read(30, 3000)), kIdentityReply);
}

TEST(SimulatorNetConnections, PortInUseIsNotStarted)
{
    CSimulatorPort first, second;
    ASSERT_EQ(first.StartTcp(0, SimNetMode::Raw), 1);
    EXPECT_EQ(second.StartTcp(first.TcpPort(), SimNetMode::Raw), -1);
    EXPECT_FALSE(second.IsRunning());
}
