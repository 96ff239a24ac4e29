#pragma once
// CConnectionUploadLine: the upload's line over the port object of the current connection
// (g_ZEFOFunc.m_pComm), looked up at every call, since a disconnect drops the object (a new
// port object starts with its keep-alive free, so a hold ends with the object it was on).
// Owner thread of the connection only.
#include "firmware/FirmwareUpload.h"

class CZEFOComm;

class CConnectionUploadLine : public IUploadLine {
public:
    bool IsOpen() const override;
    bool RequestPending() const override;
    bool ReceivedPending() const override;
    void ClearReceived() override;
    uint32_t Write(const uint8_t* bytes, uint32_t length) override;
    void HoldKeepAlive(bool hold) override;

private:
    static CZEFOComm* Port();
};
