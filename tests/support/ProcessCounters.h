#pragma once
// Thread count, handle count and private memory of a process, for leak checks.
#include <windows.h>
#include <cstddef>

struct ProcessCounters {
    unsigned threads = 0;
    unsigned handles = 0;
    size_t privateBytes = 0;

    static ProcessCounters Of(DWORD processId);
    static ProcessCounters Current() { return Of(GetCurrentProcessId()); }
};
