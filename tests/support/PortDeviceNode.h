#pragma once
// A device node of the Ports class with a "PortName" value, as a USB-serial adapter
// creates when it is plugged in. Wine's SetupAPI lists a COM port only once such a node
// is registered; destroying the object removes the node (the adapter is unplugged).
#include <windows.h>
#include <setupapi.h>
#include <string>

// What a planted node says of its device besides its port name; an empty field is left unset.
struct PortDeviceDetails {
    std::wstring description = L"Virtual serial port";
    std::wstring hardwareId;   // e.g. "USB\\VID_0403&PID_6001" for a USB adapter
    std::wstring manufacturer; // the maker, "FTDI"
    // The device instance id, as the adapter's bus driver names it ("USB\\VID_0403&PID_6001\\A12345",
    // "BTHENUM\\{...}\\..."); empty: a root-enumerated id of the test's own. It must be unique
    // in the prefix while the node exists.
    std::wstring instanceId;
};

class CPortDeviceNode {
public:
    // description: the device's description; hardwareId: its hardware id (none when empty),
    // e.g. "USB\\VID_0403&PID_6001" for a USB adapter.
    explicit CPortDeviceNode(const std::wstring& portName, const std::wstring& description = L"Virtual serial port",
                             const std::wstring& hardwareId = std::wstring());
    CPortDeviceNode(const std::wstring& portName, const PortDeviceDetails& details);
    ~CPortDeviceNode();
    CPortDeviceNode(const CPortDeviceNode&) = delete;
    CPortDeviceNode& operator=(const CPortDeviceNode&) = delete;

    bool IsRegistered() const { return m_bRegistered; }
    void Remove();
    // Tells top-level windows that devices changed, as the system does on unplugging.
    static void BroadcastDeviceChange();

private:
    HDEVINFO m_hDevInfo = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_devInfo{};
    bool m_bRegistered = false;
};
