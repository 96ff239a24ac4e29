#pragma once
// A CSerialPort on one end of a virtual COM pair, a test-played controller on the other
// end and a notification window on its own thread: the set-up of every port test.
#include "serial/RegisteredMessages.h"
#include "serial/SerialPort.h"
#include "tests/serial/FarEnd.h"
#include "tests/support/NotifyWindow.h"
#include "tests/support/VirtualComPair.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Appends one transmit record as the frame layer does: header and bytes in one hold.
inline void QueueRecord(CSerialPort& port, const std::vector<uint8_t>& bytes, uint32_t replyTimeout,
                        uint32_t expectedReply, uint32_t baudRate = 0)
{
    TransmitRecordHeader header{};
    header.baudRate = baudRate;
    header.byteSize = 8;
    header.length = uint32_t(bytes.size());
    header.replyTimeout = replyTimeout;
    header.expectedReply = expectedReply;
    EnterCriticalSection(&port.m_txQueue.Lock());
    port.m_txQueue.Append(sizeof header, &header);
    port.m_txQueue.Append(uint32_t(bytes.size()), bytes.data());
    LeaveCriticalSection(&port.m_txQueue.Lock());
}

// Polls until done() holds; false when timeoutMs passed first.
template <typename Pred> bool WaitUntil(Pred done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

class SerialPortFixture : public ::testing::Test {
protected:
    // portA is opened by the CSerialPort, portB is the far end.
    SerialPortFixture(int portA, int portB) : m_nPortA(portA), m_nPortB(portB) {}

    void SetUp() override
    {
        m_pair = std::make_unique<CVirtualComPair>(m_nPortA, m_nPortB);
        ASSERT_TRUE(m_pair->IsReady()) << m_pair->Error();
        m_window = std::make_unique<CNotifyWindow>();
        ASSERT_NE(m_window->Handle(), nullptr);
        m_far = std::make_unique<CFarEnd>(m_nPortB);
        ASSERT_TRUE(m_far->IsOpen());
        m_port = std::make_unique<CSerialPort>();
        m_port->m_nPort = m_nPortA;
        m_port->m_dwBaudRate = 9600;
        m_port->m_nByteSize = 8;
        m_port->m_nStopBits = 0;
        m_port->m_nParity = 0;
        m_port->m_nTxPeriod = 10;
    }

    void TearDown() override
    {
        if (m_port) m_port->Close();
        m_port.reset();
        m_far.reset();
        m_window.reset();
        m_pair.reset();
    }

    int OpenPort() { return m_port->Open(m_window->Handle()); }

    UINT RxData() const { return RegisteredMessages::Get().serialRxData; }
    UINT RxTimeout() const { return RegisteredMessages::Get().serialRxTimeout; }

    int m_nPortA;
    int m_nPortB;
    std::unique_ptr<CVirtualComPair> m_pair;
    std::unique_ptr<CNotifyWindow> m_window;
    std::unique_ptr<CFarEnd> m_far;
    std::unique_ptr<CSerialPort> m_port;
};
