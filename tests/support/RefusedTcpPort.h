#pragma once
// A loopback TCP port on which nothing listens, so that a connect to it is refused at once:
// a socket bound to it and never listening holds the port, so that nothing else takes it
// while the test runs.
#include "sim/SimSocket.h"
#include <cstdint>

class CRefusedTcpPort {
public:
    CRefusedTcpPort() : m_socket(SimLoopbackSocket(0, -1)), m_port(m_socket.IsValid() ? SimLocalPort(m_socket) : 0) {}
    CRefusedTcpPort(const CRefusedTcpPort&) = delete;
    CRefusedTcpPort& operator=(const CRefusedTcpPort&) = delete;

    bool IsReady() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }

private:
    CSimSocket m_socket;
    uint16_t m_port;
};
