/*
 * Asks the system for a whole list in one buffer and counts handles in it. Read finds the query
 * function in ntdll and repeats the call with a larger buffer until the list fits. HandlesByTypeOf
 * walks the handle list for one process, and HandleCountOf adds up its result.
 */
#include "tests/support/SystemInformation.h"
#include "base/SystemLibrary.h"
#include <cstddef>

namespace {

typedef LONG(NTAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);
constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
constexpr size_t kFirstSize = size_t(1) << 20;
constexpr size_t kLargestSize = size_t(256) << 20;

// The system fills the buffer in this layout, so the order and the types of the fields must stay
// as they are. In HandleTable, entries[1] only marks where the count entries begin.
struct HandleEntry {
    ULONG ownerPid;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

QuerySystemInformationFn QueryFunction()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return nullptr;
    return ModuleFunction<QuerySystemInformationFn>(ntdll, "NtQuerySystemInformation");
}

} // namespace

bool CSystemInformation::Read(ULONG infoClass, std::vector<unsigned char>& buffer)
{
    QuerySystemInformationFn query = QueryFunction();
    if (query == nullptr) return false;
    buffer.resize(kFirstSize);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(infoClass, buffer.data(), ULONG(buffer.size()), &needed);
        // At kLargestSize or above, a mismatch is no longer retried and falls through to the
        // return as false.
        if (status == kInfoLengthMismatch && buffer.size() < kLargestSize) {
            // The list may grow between the calls: a little more than it asked for.
            const size_t wanted = size_t(needed) + 65536;
            // The buffer grows on every turn, so the loop ends. From 1 MiB, a needed of 3000000
            // gives 3065536 bytes; a needed of 0 gives only 65536, so the size doubles to 2 MiB
            // instead.
            buffer.resize(wanted > buffer.size() ? wanted : buffer.size() * 2);
            continue;
        }
        return status == 0;
    }
}

std::vector<unsigned> CSystemInformation::HandlesByTypeOf(DWORD processId)
{
    std::vector<unsigned char> buffer;
    if (!Read(kHandleList, buffer) || buffer.size() < offsetof(HandleTable, entries)) return {};
    const HandleTable* table = reinterpret_cast<const HandleTable*>(buffer.data());
    // Limits the count the list states to the entries that fit in the buffer, so the loop cannot
    // read past its end.
    const size_t room = (buffer.size() - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
    const size_t count = table->count < room ? table->count : room;
    // One slot for each value a UCHAR can hold, so objectType is always a valid index.
    std::vector<unsigned> perType(256, 0);
    for (size_t i = 0; i < count; ++i)
        if (table->entries[i].ownerPid == processId) ++perType[table->entries[i].objectType];
    return perType;
}

unsigned CSystemInformation::HandleCountOf(DWORD processId)
{
    unsigned n = 0;
    for (unsigned perType : HandlesByTypeOf(processId)) n += perType;
    return n;
}
