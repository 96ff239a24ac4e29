/*
 * Passes each upload call on to the port object the getter returns at that moment. Without one the
 * line reads as closed with nothing pending, a write counts 0 bytes, and clearing or holding does
 * nothing.
 */
#include "firmware/ConnectionUploadLine.h"
#include "serial/SerialPort.h"

bool CConnectionUploadLine::IsOpen() const
{
    // Fetched once per call, so that the null check and the use see the same object.
    CSerialPort* comm = Port();
    return comm != nullptr && comm->m_bOpen != 0;
}

bool CConnectionUploadLine::RequestPending() const
{
    CSerialPort* comm = Port();
    return comm != nullptr && comm->m_txQueue.GetCount() > 0;
}

bool CConnectionUploadLine::ReceivedPending() const
{
    CSerialPort* comm = Port();
    return comm != nullptr && comm->m_rxBuffer.GetCount() > 0;
}

void CConnectionUploadLine::ClearReceived()
{
    if (CSerialPort* comm = Port()) comm->m_rxBuffer.Clear();
}

uint32_t CConnectionUploadLine::Write(const uint8_t* bytes, uint32_t length)
{
    CSerialPort* comm = Port();
    return comm != nullptr ? comm->Write(bytes, length) : 0;
}

void CConnectionUploadLine::HoldLine(bool hold)
{
    if (CSerialPort* comm = Port()) comm->HoldLine(hold);
}
