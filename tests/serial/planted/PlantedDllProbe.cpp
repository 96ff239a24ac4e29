// Runs the port discovery in a process of its own, in a folder that holds a planted
// SETUPAPI.DLL. The exit code tells the test what happened:
//   "list"   : the count BuildPortList stored, or 1000 when a fallback list is not 1..255;
//   "unsafe" : 1 when LoadLibraryW by the default search order loaded a module, else 0
//              (shows that the planted DLL would be picked up without the safe form);
//   "repeat" : the KB of committed private memory 300 listings kept (after 20 first ones);
//   900      : SETUPAPI.DLL was already loaded at start, so the probe proves nothing.
#include "serial/PortDiscovery.h"
#include "base/ScopedModule.h"
#include <windows.h>
#include <cstring>

namespace {

// Committed private memory of this process, as its regions show it (Wine reports no
// private usage in the process counters).
size_t CommittedPrivateBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

int RepeatedListingsKeptKb()
{
    std::vector<uint8_t> list;
    for (int i = 0; i < 20; ++i) BuildPortList(list);
    const size_t before = CommittedPrivateBytes();
    for (int i = 0; i < 300; ++i) BuildPortList(list);
    const size_t after = CommittedPrivateBytes();
    return after > before ? int((after - before) >> 10) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (GetModuleHandleW(L"SETUPAPI.DLL") != nullptr) return 900;
    if (argc > 1 && strcmp(argv[1], "unsafe") == 0) {
        CScopedModule m(LoadLibraryW(L"SETUPAPI.DLL"));
        return m.IsValid() ? 1 : 0;
    }
    if (argc > 1 && strcmp(argv[1], "repeat") == 0) return RepeatedListingsKeptKb();
    std::vector<uint8_t> list;
    int count = BuildPortList(list);
    if (count == 255)
        for (int i = 0; i < 255; ++i)
            if (list[i] != i + 1) return 1000;
    return count;
}
