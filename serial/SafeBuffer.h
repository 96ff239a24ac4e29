#pragma once
// CSafeBuffer: a growable first-in-first-out byte buffer with its own recursive lock.
// The bytes held always lie contiguously from the start of one block whose size is a
// multiple of 8192, so a reader can examine a whole frame or record in place at the head.
// Every operation holds the lock for its whole duration; a caller that needs a sequence
// of operations to be atomic holds Lock() across them (the lock is recursive).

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
    uint8_t* GetHead();                 // null while no block exists
    uint32_t Append(uint32_t length, const void* source);
    uint32_t Take(void* destination, uint32_t length);
    uint32_t Remove(uint32_t length);
    void Clear();
    uint32_t GetCapacity();

    // The buffer's own lock, for callers that need several operations to be atomic.
    CRITICAL_SECTION& Lock() { return m_cs; }

private:
    bool Grow(uint32_t newLength);      // caller holds m_cs

    uint8_t* m_pStart = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint32_t m_nCapacity = 0;
    CRITICAL_SECTION m_cs;
};
