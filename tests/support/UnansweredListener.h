#pragma once
// A loopback TCP port whose connects are neither refused nor completed, as an address behind
// which no host answers: a listener with a backlog of 0 whose one place in the accept queue
// a connection of its own holds, and which never accepts. Linux (under Wine) drops the SYN of
// every later connect while the queue is full, so such a connect stays pending, its SYN sent
// again and again, until the client gives up.
#include "sim/SimSocket.h"
#include <cstdint>
#include <string>

class CUnansweredListener {
public:
    CUnansweredListener();
    CUnansweredListener(const CUnansweredListener&) = delete;
    CUnansweredListener& operator=(const CUnansweredListener&) = delete;

    bool IsReady() const { return m_bReady; }
    uint16_t Port() const { return m_port; }
    const std::string& Error() const { return m_strError; }

private:
    CSimSocket m_listener;
    CSimSocket m_queued; // the connection that fills the accept queue
    uint16_t m_port = 0;
    bool m_bReady = false;
    std::string m_strError;
};
