/*
 * Occupies a loopback listener's queue with a connection of its own that is never accepted.
 * m_bReady is set only once both sockets stand; otherwise m_strError names the step that failed
 * and its error code.
 */
#include "tests/support/UnansweredListener.h"

CUnansweredListener::CUnansweredListener()
{
    m_listener = SimLoopbackSocket(0, 0);
    if (!m_listener.IsValid()) {
        m_strError = "no loopback listener (error " + std::to_string(WSAGetLastError()) + ")";
        return;
    }
    // Read back from the socket because the connection below must go to this port.
    m_port = SimLocalPort(m_listener);
    m_queued.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes this one into the queue by itself; nobody accepts it.
    if (!m_queued.IsValid() || connect(m_queued, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        m_strError = "the queue's own connection failed (error " + std::to_string(WSAGetLastError()) + ")";
        return;
    }
    m_bReady = true;
}
