// The network device against servers on the loopback that the test plays itself: what goes on
// the stream each way, the RFC 2217 negotiation, and how refusals and closed connections end.
#include "net/NetworkDevice.h"
#include "sim/SimSocket.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One listening socket on 127.0.0.1 and the one connection it accepts.
class CLoopbackServer {
public:
    CLoopbackServer() : m_listener(SimLoopbackSocket(0, 1)), m_port(SimLocalPort(m_listener)) {}
    uint16_t Port() const { return m_port; }
    // Accepts the device's connection (it is pending by the time the device's Open connects).
    bool Accept(int timeoutMs = 5000)
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) != 1) return false;
        m_client.Reset(accept(m_listener, nullptr, nullptr));
        return m_client.IsValid();
    }
    void Send(const Bytes& bytes) { send(m_client, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0); }
    // Reads until `count` bytes came or the time is up.
    Bytes Receive(size_t count, int timeoutMs = 5000)
    {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_client, &readable);
            timeval slice{0, 50000};
            if (select(0, &readable, nullptr, nullptr, &slice) != 1) continue;
            char portion[512];
            const int n = recv(m_client, portion, int(std::min<size_t>(sizeof portion, count - got.size())), 0);
            if (n <= 0) break;
            got.insert(got.end(), portion, portion + n);
        }
        return got;
    }
    void CloseClient() { m_client.Close(); }

private:
    CSimSocket m_listener;
    CSimSocket m_client;
    uint16_t m_port = 0;
};

struct Stop {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Stop() { CloseHandle(event); }
};

// Reads what the device holds until `count` bytes came, as the event thread does.
Bytes ReadFromDevice(CNetworkDevice& device, HANDLE stop, size_t count)
{
    Bytes got;
    OVERLAPPED ov{};
    uint8_t byte = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        uint8_t portion[64];
        const uint32_t n = device.ReadWaiting(portion, sizeof portion, ov, stop);
        got.insert(got.end(), portion, portion + n);
        if (n == 0 && device.WaitForArrival(ov, stop, byte, nullptr, nullptr) == ArrivalWait::Lost) break;
    }
    return got;
}

TEST(NetworkDevice, RawCarriesTheBytesUnchangedBothWays)
{
    CLoopbackServer server;
    CNetworkDevice device(L"127.0.0.1", server.Port(), false);
    Stop stop;
    ASSERT_TRUE(device.Open(LineSettings(), stop.event));
    ASSERT_TRUE(server.Accept());
    const Bytes request = {0xF1, 0x41, 0x00, 0x26, 0xFF, 0xF2};
    OVERLAPPED ov{};
    EXPECT_EQ(device.Write(request.data(), uint32_t(request.size()), ov, stop.event), request.size());
    EXPECT_EQ(server.Receive(request.size()), request);
    const Bytes reply = {0xF1, 0x41, 0x00, 0x66, 0xFF, 0xFF, 0xF2};
    server.Send(reply);
    EXPECT_EQ(ReadFromDevice(device, stop.event, reply.size()), reply);

    // The server closing the connection ends the device's waits for good.
    server.CloseClient();
    uint8_t byte = 0;
    ArrivalWait wait = ArrivalWait::Bytes;
    for (int i = 0; i < 100 && wait != ArrivalWait::Lost; ++i) wait = device.WaitForArrival(ov, stop.event, byte, nullptr, nullptr);
    EXPECT_EQ(wait, ArrivalWait::Lost);
}

TEST(NetworkDevice, Rfc2217SetsTheServersLineAndEscapesTheData)
{
    CLoopbackServer server;
    CNetworkDevice device(L"localhost", server.Port(), true);
    Stop stop;
    std::atomic<bool> opened{false};
    std::thread opening([&] { opened = device.Open(LineSettings(), stop.event); });
    ASSERT_TRUE(server.Accept());
    const Bytes greeting = CTelnetCodec::Greeting();
    EXPECT_EQ(server.Receive(greeting.size()), greeting);
    // Taken, with an option of the server's own that the client must refuse, and noise
    // before the line is set that must not reach the program.
    server.Send({CTelnetCodec::kIAC, CTelnetCodec::kDo, 44, CTelnetCodec::kIAC, CTelnetCodec::kWill, 1, 0x33});
    const Bytes settings = CTelnetCodec::LineSettingsCommands(9600, 8, 0, 0);
    const Bytes refusal = {CTelnetCodec::kIAC, CTelnetCodec::kDont, 1};
    Bytes expected = refusal;
    expected.insert(expected.end(), settings.begin(), settings.end());
    EXPECT_EQ(server.Receive(expected.size()), expected);
    server.Send({CTelnetCodec::kIAC, CTelnetCodec::kSB, 44, 101, 0, 0, 0x25, 0x80, CTelnetCodec::kIAC,
                 CTelnetCodec::kSE});
    opening.join();
    ASSERT_TRUE(opened) << int(device.Failure());

    const Bytes write = {0xF1, 0x41, 0x00, 0x28, 0x7E, 0xFF, 0x01, 0xF2};
    OVERLAPPED ov{};
    EXPECT_EQ(device.Write(write.data(), uint32_t(write.size()), ov, stop.event), write.size());
    EXPECT_EQ(server.Receive(9), (Bytes{0xF1, 0x41, 0x00, 0x28, 0x7E, 0xFF, 0xFF, 0x01, 0xF2}));
    server.Send({0xF1, 0xFF, 0xFF, 0x00, CTelnetCodec::kIAC, CTelnetCodec::kSB, 44, 106, 0, CTelnetCodec::kIAC,
                 CTelnetCodec::kSE, 0xF2});
    EXPECT_EQ(ReadFromDevice(device, stop.event, 4), (Bytes{0xF1, 0xFF, 0x00, 0xF2}));
}

TEST(NetworkDevice, TellsWhyItCouldNotOpen)
{
    Stop stop;
    {
        // A port on which nothing listens any more.
        uint16_t freed;
        {
            CLoopbackServer gone;
            freed = gone.Port();
        }
        CNetworkDevice device(L"127.0.0.1", freed, false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(device.Open(LineSettings(), stop.event));
        EXPECT_EQ(device.Failure(), LineFailure::ConnectRefused);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CNetworkDevice::kConnectMs));
    }
    {
        CNetworkDevice device(L"no-such-host.invalid", 4001, false);
        EXPECT_FALSE(device.Open(LineSettings(), stop.event));
        EXPECT_EQ(device.Failure(), LineFailure::HostNotFound);
    }
    {
        // A telnet server that will not speak the COM port option.
        CLoopbackServer server;
        CNetworkDevice device(L"127.0.0.1", server.Port(), true);
        std::atomic<bool> opened{true};
        std::thread opening([&] { opened = device.Open(LineSettings(), stop.event); });
        ASSERT_TRUE(server.Accept());
        server.Receive(CTelnetCodec::Greeting().size());
        server.Send({CTelnetCodec::kIAC, CTelnetCodec::kDont, 44});
        opening.join();
        EXPECT_FALSE(opened);
        EXPECT_EQ(device.Failure(), LineFailure::NotComPortServer);
    }
}

} // namespace
