#pragma once
// CSafeBuffer: a growable first-in-first-out byte buffer with its own recursive lock.
// The bytes held always lie contiguously from the start of one block whose size is a
// multiple of 8192, so a reader can examine a whole frame or record in place at the head.
// Every operation holds the lock for its whole duration; a caller that needs a sequence
// of operations to be atomic holds Lock() across them (the lock is recursive).
//
// Growth: an append that reaches or passes the capacity moves the bytes to a new block of
// the smallest multiple of 8192 not below the new count. When no block can be obtained
// (the system refuses it, or the count would not fit in 32 bits) the append does nothing
// and returns 0: the bytes held, the head and the capacity stay as they were.

#include "base/CriticalSection.h"
#include <windows.h>
#include <cstdint>

class CSafeBuffer {
public:
    static constexpr uint32_t kBlockSize = 8192;

    CSafeBuffer();
    virtual ~CSafeBuffer();
    CSafeBuffer(const CSafeBuffer&) = delete;
    CSafeBuffer& operator=(const CSafeBuffer&) = delete;

    uint32_t GetCount();
    // Null while no block exists. Valid until the next operation that changes the buffer.
    uint8_t* GetHead();
    // Adds length bytes at the end; returns length, or 0 when no block could be obtained.
    uint32_t Append(uint32_t length, const void* source);
    // An event set after every append that added bytes (null: none), so that the reader can
    // wait for bytes instead of polling. Setting it takes the lock, so once it returns no
    // append sets the previous event any more.
    void SetAppendEvent(HANDLE event);
    // Copies the first bytes to destination and removes them; returns the count taken
    // (what is held when length exceeds it; 0 when length exceeds the capacity).
    uint32_t Take(void* destination, uint32_t length);
    // Removes bytes from the front; the same count rule as Take.
    uint32_t Remove(uint32_t length);
    // Empties the buffer; obtains a first block of 8192 bytes when none exists yet.
    void Clear();
    uint32_t GetCapacity();

    // The buffer's own lock, for callers that need several operations to be atomic.
    CRITICAL_SECTION& Lock() { return m_cs; }

private:
    bool Grow(uint64_t newLength); // caller holds m_cs
    uint32_t CountLocked() const;  // caller holds m_cs

    uint8_t* m_pStart = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint32_t m_nCapacity = 0;
    CCriticalSection m_cs;
    HANDLE m_hAppendEvent = nullptr; // under m_cs
};
