#pragma once
// The rule by which a device's "PortName" value names a COM port. Pure logic without
// windows.h, so that it can be tested and fuzzed on its own.
#include <string>

// The port number of a name longer than three characters that starts with "COM" in any
// case and continues with decimal digits only ("COM12", "com5"); 0 for anything else,
// including "COM0" and numbers that do not fit in an int.
int ParseComPortName(const std::wstring& name);
