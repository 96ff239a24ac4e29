#pragma once
// The COM ports present on the machine, from the device set-up library, for the search
// for the controller and for noticing that the port in use disappeared.
#include <cstdint>
#include <string>
#include <vector>

// Fills ports with the port number of every present device whose "PortName" names a COM
// port, in enumeration order. Returns their count, or -1 when the device set-up library
// is not available (not loadable from the system folder, a function missing, or the
// device set not obtainable). The library is loaded on first use and kept for the life
// of the process.
int EnumerateComPorts(std::vector<int>& ports);

// Fills list with the present ports in ascending order, duplicates kept, one byte each;
// with the ports 1 to 255 when the enumeration is not available. Returns the count stored.
// This is the search's list: Bluetooth serial ports are left out, since opening one can wait
// seconds for its radio link (EnumerateComPorts and EnumerateComPortDevices still list them).
int BuildPortList(std::vector<uint8_t>& list);

// The same for a search that is about to try the list's first port: the enumeration's device
// set is kept until ReleaseListedDevices, which the search calls once its try is on its way.
// Releasing the set is a third of the listing's time under Wine (it calls the class installer
// of every device), time that the first request need not wait for. A set still kept from an
// earlier call is released first.
int BuildPortListKeepingDevices(std::vector<uint8_t>& list);
void ReleaseListedDevices();

// A present COM port as the device manager shows it.
struct ComPortDevice {
    int port = 0;
    std::wstring description; // the device's description (or its friendly name); may be empty
    int usbVendorId = -1;     // from the device's hardware ids; -1 for a device that is not USB
    int usbProductId = -1;
    std::wstring manufacturer; // the device's maker as the system has it; may be empty
    std::wstring serialNumber; // the USB adapter's serial number where the system has one; may be empty
    bool bluetooth = false;    // a Bluetooth serial port (opening it may take seconds; the search skips it)
};

// As EnumerateComPorts, with each port's description, maker, USB ids and serial number and
// its Bluetooth mark.
int EnumerateComPortDevices(std::vector<ComPortDevice>& devices);
