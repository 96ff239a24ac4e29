/*
 * Opens one COM port and applies line settings, timeouts and a purge before handing over the
 * handle, which the caller must close.
 */
#include "tests/support/FarEndPort.h"
#include <cstdio>

HANDLE OpenFarEndPort(int port, DWORD flags)
{
    wchar_t name[32];
    // The device prefix is needed for ports above COM9, which have no plain reserved name.
    swprintf(name, 32, L"\\\\.\\COM%d", port);
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        SetCommState(h, &dcb);
    }
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD; // a read returns at once with what is waiting
    SetCommTimeouts(h, &t);
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return h;
}
