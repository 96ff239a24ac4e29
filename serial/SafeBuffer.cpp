#include "serial/SafeBuffer.h"
#include "base/CriticalSectionLock.h"
#include <cstring>

namespace {

// The largest multiple of the block size that a 32-bit capacity can hold.
constexpr uint64_t kMaxCapacity = 0xFFFFFFFFull / CSafeBuffer::kBlockSize * CSafeBuffer::kBlockSize;

uint8_t* AllocateBlock(uint32_t size)
{
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void ReleaseBlock(uint8_t* block)
{
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace

CSafeBuffer::CSafeBuffer() = default;

CSafeBuffer::~CSafeBuffer()
{
    ReleaseBlock(m_pStart);
}

uint32_t CSafeBuffer::CountLocked() const
{
    return m_pStart != nullptr ? uint32_t(m_pEnd - m_pStart) : 0;
}

uint32_t CSafeBuffer::GetCount()
{
    CCriticalSectionLock lock(m_cs);
    return CountLocked();
}

uint8_t* CSafeBuffer::GetHead()
{
    CCriticalSectionLock lock(m_cs);
    return m_pStart;
}

uint32_t CSafeBuffer::GetCapacity()
{
    CCriticalSectionLock lock(m_cs);
    return m_nCapacity;
}

bool CSafeBuffer::Grow(uint64_t newLength)
{
    if (newLength < m_nCapacity) return true;
    // A new length that is itself a multiple of the block size becomes the capacity, so a
    // buffer filled exactly to its capacity moves to a block of the same size.
    uint64_t capacity = (newLength + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (capacity == 0) capacity = kBlockSize;
    if (capacity > kMaxCapacity) return false;
    uint8_t* block = AllocateBlock(uint32_t(capacity));
    if (block == nullptr) return false; // the old block and its bytes stay untouched
    uint32_t count = CountLocked();
    if (count != 0) memcpy(block, m_pStart, count);
    ReleaseBlock(m_pStart);
    m_pStart = block;
    m_pEnd = block + count;
    m_nCapacity = uint32_t(capacity);
    return true;
}

uint32_t CSafeBuffer::Append(uint32_t length, const void* source)
{
    if (length != 0 && source == nullptr) return 0;
    CCriticalSectionLock lock(m_cs);
    if (!Grow(uint64_t(CountLocked()) + length)) return 0;
    if (length != 0) memcpy(m_pEnd, source, length);
    m_pEnd += length;
    if (length != 0 && m_hAppendEvent != nullptr) SetEvent(m_hAppendEvent);
    return length;
}

void CSafeBuffer::SetAppendEvent(HANDLE event)
{
    CCriticalSectionLock lock(m_cs);
    m_hAppendEvent = event;
}

uint32_t CSafeBuffer::Take(void* destination, uint32_t length)
{
    if (length != 0 && destination == nullptr) return 0;
    CCriticalSectionLock lock(m_cs);
    if (length > m_nCapacity) return 0;
    uint32_t count = CountLocked();
    if (length > count) length = count;
    if (length == 0) return 0;
    memcpy(destination, m_pStart, length);
    memmove(m_pStart, m_pStart + length, count - length);
    m_pEnd -= length;
    return length;
}

uint32_t CSafeBuffer::Remove(uint32_t length)
{
    CCriticalSectionLock lock(m_cs);
    if (length > m_nCapacity) return 0;
    uint32_t count = CountLocked();
    if (length > count) length = count;
    if (length == 0) return 0;
    memmove(m_pStart, m_pStart + length, count - length);
    m_pEnd -= length;
    return length;
}

void CSafeBuffer::Clear()
{
    CCriticalSectionLock lock(m_cs);
    if (m_pStart == nullptr) {
        uint8_t* block = AllocateBlock(kBlockSize);
        if (block == nullptr) return; // stays without a block, which is empty as well
        m_pStart = block;
        m_nCapacity = kBlockSize;
    }
    m_pEnd = m_pStart;
}
