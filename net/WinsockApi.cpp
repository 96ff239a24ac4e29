/*
 * Builds a table of Winsock function pointers on first use and hands the same table to every later
 * caller. Get loads the library, looks up each function and calls WSAStartup before the table is
 * given out. A failure is kept too: later calls return null without another try.
 */
#include "net/WinsockApi.h"
#include "base/SystemLibrary.h"

namespace {

template <typename Fn> bool Find(HMODULE module, const char* name, Fn& fn)
{
    fn = ModuleFunction<Fn>(module, name);
    return fn != nullptr;
}

} // namespace

const WinsockApi* WinsockApi::Get()
{
    // A function-local static is made once, thread-safely; the library stays loaded.
    static const WinsockApi* const api = []() -> const WinsockApi* {
        // Static, because the returned pointer must outlive the lambda.
        static WinsockApi found{};
        HMODULE module = LoadSystemLibrary(L"WS2_32.DLL");
        if (module == nullptr) return nullptr;
        using StartupFn = int(WSAAPI*)(WORD, LPWSADATA);
        StartupFn startup = nullptr;
        // The chain stops at the first missing name, so a partly filled table is never returned.
        if (!Find(module, "WSAStartup", startup) || !Find(module, "WSAGetLastError", found.wsaGetLastError) ||
            !Find(module, "WSASocketW", found.wsaSocket) || !Find(module, "WSAEventSelect", found.wsaEventSelect) ||
            !Find(module, "WSAEnumNetworkEvents", found.wsaEnumNetworkEvents) ||
            !Find(module, "connect", found.connectSocket) || !Find(module, "recv", found.recvSocket) ||
            !Find(module, "send", found.sendSocket) || !Find(module, "select", found.selectSockets) ||
            !Find(module, "setsockopt", found.setSocketOption) || !Find(module, "closesocket", found.closeSocket) ||
            !Find(module, "GetAddrInfoW", found.getAddrInfo) || !Find(module, "FreeAddrInfoW", found.freeAddrInfo)) {
            FreeLibrary(module);
            return nullptr;
        }
        WSADATA data{};
        if (startup(MAKEWORD(2, 2), &data) != 0) return nullptr;
        return &found;
    }();
    return api;
}
