#pragma once
// CConnectionUploadLine: the upload's line over the port object of the current connection,
// asked for at every call through the face's getter, since a disconnect drops the object (a
// new port object starts with its line free, so a hold ends with the object it was on).
// The frame layer's port object is a CSerialPort, so this layer needs nothing above the port.
// Owner thread of the connection only.
#include "firmware/FirmwareUpload.h"

class CSerialPort;

class CConnectionUploadLine : public IUploadLine {
public:
    // The port object of the current connection, or null.
    typedef CSerialPort* (*PortGetter)();

    explicit CConnectionUploadLine(PortGetter port) : m_pfnPort(port) {}

    bool IsOpen() const override;
    bool RequestPending() const override;
    bool ReceivedPending() const override;
    void ClearReceived() override;
    uint32_t Write(const uint8_t* bytes, uint32_t length) override;
    void HoldLine(bool hold) override;

private:
    CSerialPort* Port() const { return m_pfnPort ? m_pfnPort() : nullptr; }

    PortGetter m_pfnPort;
};
