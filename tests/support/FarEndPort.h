#pragma once
// The far end of a virtual COM pair as the tests' stand-ins for the controller open it:
// COM<port> at 9600 baud, 8 data bits, no parity, one stop bit; a read returns at once with
// what is waiting; both buffers purged. flags: CreateFileW's (FILE_FLAG_OVERLAPPED or 0).
// INVALID_HANDLE_VALUE when the port cannot be opened.
#include <windows.h>

HANDLE OpenFarEndPort(int port, DWORD flags);
