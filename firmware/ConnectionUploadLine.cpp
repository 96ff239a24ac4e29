#include "firmware/ConnectionUploadLine.h"
#include "protocol/ZEFOFunc.h"

CZEFOComm* CConnectionUploadLine::Port()
{
    return g_ZEFOFunc.m_pComm;
}

bool CConnectionUploadLine::IsOpen() const
{
    CZEFOComm* comm = Port();
    return comm != nullptr && comm->m_bOpen != 0;
}

bool CConnectionUploadLine::RequestPending() const
{
    CZEFOComm* comm = Port();
    return comm != nullptr && comm->m_txQueue.GetCount() > 0;
}

bool CConnectionUploadLine::ReceivedPending() const
{
    CZEFOComm* comm = Port();
    return comm != nullptr && comm->m_rxBuffer.GetCount() > 0;
}

void CConnectionUploadLine::ClearReceived()
{
    if (CZEFOComm* comm = Port()) comm->m_rxBuffer.Clear();
}

uint32_t CConnectionUploadLine::Write(const uint8_t* bytes, uint32_t length)
{
    CZEFOComm* comm = Port();
    return comm != nullptr ? comm->Write(bytes, length) : 0;
}

void CConnectionUploadLine::HoldKeepAlive(bool hold)
{
    if (CZEFOComm* comm = Port()) comm->HoldIdle(hold);
}
