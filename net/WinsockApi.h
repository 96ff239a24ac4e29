#pragma once
// The Winsock functions the network device uses, from WS2_32.DLL of the system folder, loaded
// at the first network connection (base/SystemLibrary.h): a program that never connects over
// the network starts without it, and a WS2_32.DLL planted beside the program is never taken.
// Winsock is started once with it and stays started for the life of the process.
#include <winsock2.h>
#include <ws2tcpip.h>

struct WinsockApi {
    int(WSAAPI* wsaGetLastError)();
    SOCKET(WSAAPI* wsaSocket)(int, int, int, LPWSAPROTOCOL_INFOW, GROUP, DWORD);
    int(WSAAPI* wsaEventSelect)(SOCKET, WSAEVENT, long);
    int(WSAAPI* wsaEnumNetworkEvents)(SOCKET, WSAEVENT, LPWSANETWORKEVENTS);
    int(WSAAPI* connectSocket)(SOCKET, const sockaddr*, int);
    int(WSAAPI* recvSocket)(SOCKET, char*, int, int);
    int(WSAAPI* sendSocket)(SOCKET, const char*, int, int);
    int(WSAAPI* selectSockets)(int, fd_set*, fd_set*, fd_set*, const timeval*);
    int(WSAAPI* setSocketOption)(SOCKET, int, int, const char*, int);
    int(WSAAPI* closeSocket)(SOCKET);
    INT(WSAAPI* getAddrInfo)(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*);
    void(WSAAPI* freeAddrInfo)(PADDRINFOW);

    // The functions with Winsock started, or null when the library or a function is missing or
    // Winsock would not start. Any thread.
    static const WinsockApi* Get();
};
