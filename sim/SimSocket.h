#pragma once
// The simulator's Winsock sockets: an owner that closes each one exactly once, Winsock started
// once per process, and the loopback listener every TCP test end needs. Everything stays on
// 127.0.0.1; under Wine these are Linux sockets.
#include "base/ScopedResource.h"
#include <winsock2.h>
#include <cstdint>

struct CSimSocketTraits {
    using Type = SOCKET;
    static SOCKET Empty() { return INVALID_SOCKET; }
    static bool IsValid(SOCKET s) { return s != INVALID_SOCKET; }
    static void Close(SOCKET s) { closesocket(s); }
};

using CSimSocket = CScopedResource<CSimSocketTraits>;

// Starts Winsock on first use and keeps it for the life of the process (WSACleanup at exit
// would pull it away from sockets other objects still hold). False when it cannot start.
bool SimWinsockReady();

// A TCP socket bound to 127.0.0.1:port (0: a free port the system picks) and, unless
// backlog < 0, listening with that backlog. Empty on failure (the port taken, no Winsock).
CSimSocket SimLoopbackSocket(uint16_t port, int backlog);

// The local port a socket is bound to (0 when it is not).
uint16_t SimLocalPort(SOCKET s);

// Closes the socket at once with a reset (SO_LINGER 0) rather than an orderly close, as a
// line that is cut rather than hung up.
void SimAbortSocket(CSimSocket& s);
