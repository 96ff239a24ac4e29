/*
 * Each function works in steps and gives up at the first one that fails, returning an empty socket
 * or 0. A half-made socket is closed by its local owner on that early return.
 */
#include "sim/SimSocket.h"
#include <ws2tcpip.h>

bool SimWinsockReady()
{
    // The static's initialiser runs once even if several threads arrive together, and a failed
    // start is remembered rather than tried again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

CSimSocket SimLoopbackSocket(uint16_t port, int backlog)
{
    if (!SimWinsockReady()) return CSimSocket();
    // Not inherited: a program the test starts must not hold the simulator's listener.
    CSimSocket s(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!s.IsValid()) return CSimSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return CSimSocket();
    if (backlog >= 0 && listen(s, backlog) != 0) return CSimSocket();
    return s;
}

uint16_t SimLocalPort(SOCKET s)
{
    sockaddr_in addr{};
    int size = sizeof addr;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    return ntohs(addr.sin_port);
}

void SimAbortSocket(CSimSocket& s)
{
    if (!s.IsValid()) return;
    // The option must be set before Close, since closesocket reads it to decide between dropping
    // unsent data and sending it.
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    s.Close();
}
