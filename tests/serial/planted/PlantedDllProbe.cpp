// Runs the port discovery in a process of its own, in a folder that holds a planted
// SETUPAPI.DLL. The exit code tells the test what happened:
//   "list"   : the count BuildPortList stored, or 1000 when a fallback list is not 1..255;
//   "unsafe" : 1 when LoadLibraryW by the default search order loaded a module, else 0
//              (shows that the planted DLL would be picked up without the safe form);
//   900      : SETUPAPI.DLL was already loaded at start, so the probe proves nothing.
#include "serial/PortDiscovery.h"
#include <windows.h>
#include <cstring>

int main(int argc, char** argv)
{
    if (GetModuleHandleW(L"SETUPAPI.DLL") != nullptr) return 900;
    if (argc > 1 && strcmp(argv[1], "unsafe") == 0) {
        HMODULE m = LoadLibraryW(L"SETUPAPI.DLL");
        if (m == nullptr) return 0;
        FreeLibrary(m);
        return 1;
    }
    std::vector<uint8_t> list;
    int count = BuildPortList(list);
    if (count == 255)
        for (int i = 0; i < 255; ++i)
            if (list[i] != i + 1) return 1000;
    return count;
}
