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
