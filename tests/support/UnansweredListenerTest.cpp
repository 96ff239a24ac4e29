// The two loopback ports of the network tests: one whose connects stay pending, one that
// refuses them at once. Both as a non-blocking connect of the product sees them.
#include "tests/support/RefusedTcpPort.h"
#include "tests/support/TestClock.h"
#include "tests/support/UnansweredListener.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

enum class ConnectEnd {
    Pending,
    Connected,
    Refused,
    Failed
};

// Starts a non-blocking connect to 127.0.0.1:port and waits up to waitMs for it to end.
ConnectEnd ConnectWithin(uint16_t port, unsigned waitMs, double& tookMs)
{
    tookMs = 0;
    if (!SimWinsockReady()) return ConnectEnd::Failed;
    CSimSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    if (!s.IsValid() || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return ConnectEnd::Failed;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const double start = TestClockMs();
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return ConnectEnd::Connected;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return ConnectEnd::Failed;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.Get(), &writable);
    FD_SET(s.Get(), &failed);
    timeval tv{long(waitMs / 1000), long(waitMs % 1000) * 1000};
    int n = select(0, nullptr, &writable, &failed, &tv);
    tookMs = TestClockMs() - start;
    if (n == 0) return ConnectEnd::Pending;
    if (n < 0) return ConnectEnd::Failed;
    if (FD_ISSET(s.Get(), &writable)) return ConnectEnd::Connected;
    int error = 0;
    int size = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    return error == WSAECONNREFUSED ? ConnectEnd::Refused : ConnectEnd::Failed;
}

} // namespace

TEST(UnansweredListener, ConnectStaysPendingForSeconds)
{
    CUnansweredListener listener;
    ASSERT_TRUE(listener.IsReady()) << listener.Error();
    double took = 0;
    EXPECT_EQ(ConnectWithin(listener.Port(), 3000, took), ConnectEnd::Pending);
    EXPECT_GE(took, 2900.0);
}

TEST(RefusedTcpPort, ConnectIsRefusedAtOnce)
{
    CRefusedTcpPort port;
    ASSERT_TRUE(port.IsReady());
    double took = 0;
    EXPECT_EQ(ConnectWithin(port.Port(), 5000, took), ConnectEnd::Refused);
    EXPECT_LT(took, 2000.0);
}
