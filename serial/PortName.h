#pragma once
// The rules by which a device's "PortName" value names a COM port and its hardware ids name a
// USB adapter. Pure logic without windows.h, so that it can be tested on its own.
#include <string>

// The port number of a name longer than three characters that starts with "COM" in any
// case and continues with decimal digits only ("COM12", "com5"); 0 for anything else,
// including "COM0" and numbers that do not fit in an int.
int ParseComPortName(const std::wstring& name);

// The USB vendor and product id in one of a device's hardware ids, "USB\\VID_0403&PID_6001&REV_0600"
// or "FTDIBUS\\VID_0403+PID_6001+A12345" (any case; four hexadecimal digits each, "VID_" before
// "PID_"). False (and both left as they were) when the id names none.
bool ParseUsbIds(const std::wstring& hardwareId, int& vendorId, int& productId);

// The serial number that a USB adapter's device instance id carries: the last part of
// "USB\\VID_0403&PID_6001\\A12345", or the third '+' field of the FTDI driver's
// "FTDIBUS\\VID_0403+PID_6001+A12345A\\0000" (as the driver writes it, channel letter and all).
// Empty when the id carries none: the system made up an instance part of its own (it holds
// '&', "USB\\VID_0403&PID_6001\\5&2B3C4D&0&2") or the id is not a USB adapter's.
std::wstring ParseUsbSerialNumber(const std::wstring& instanceId);

// A device id (instance id or hardware id) of a Bluetooth serial port: enumerated by the
// Bluetooth bus ("BTHENUM\\...") or naming the Serial Port Profile's service class
// {00001101-0000-1000-8000-00805F9B34FB}; any case.
bool IsBluetoothDeviceId(const std::wstring& deviceId);
