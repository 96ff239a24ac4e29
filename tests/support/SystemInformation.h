#pragma once
// The system's own lists of processes and handles (NtQuerySystemInformation), which Wine's
// server fills in for every process. Under Wine 8 GetProcessHandleCount is a stub that reports
// 0 and the thread snapshot of another process is unreliable; these lists count right.
#include <windows.h>
#include <vector>

class CSystemInformation {
public:
    static constexpr ULONG kProcessList = 5; // SystemProcessInformation
    static constexpr ULONG kHandleList = 16; // SystemHandleInformation

    // The list of that class in buffer, which grows as the list needs; false when it cannot
    // be read.
    static bool Read(ULONG infoClass, std::vector<unsigned char>& buffer);
    // The handles the process holds, counted by the system's object type number (256 of
    // them); empty when the handle list cannot be read.
    static std::vector<unsigned> HandlesByTypeOf(DWORD processId);
    // All the handles the process holds; 0 when the handle list cannot be read.
    static unsigned HandleCountOf(DWORD processId);
};
