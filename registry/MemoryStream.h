#pragma once
// A byte stream held in memory: the storage behind an archive. Writing past the end
// grows it in steps of a fixed size (1024 bytes by default); reading never goes past
// the bytes written or given.
#include <cstddef>
#include <cstdint>
#include <vector>

class CMemoryStream {
public:
    static constexpr size_t kDefaultGrowBy = 1024;

    explicit CMemoryStream(size_t growBy = kDefaultGrowBy);
    // A stream over a copy of the given bytes, positioned at their start.
    CMemoryStream(const uint8_t* data, size_t size, size_t growBy = kDefaultGrowBy);

    // Writes at the current position, overwriting or extending; moves the position.
    void Write(const void* data, size_t size);
    // Reads at most size bytes from the current position; returns how many were read.
    size_t Read(void* data, size_t size);

    size_t GetLength() const { return m_nLength; }
    size_t GetPosition() const { return m_nPosition; }
    size_t GetCapacity() const { return m_data.size(); }
    size_t BytesLeft() const { return m_nLength - m_nPosition; }
    // Moves the position; a position past the end is clamped to the end.
    void SeekTo(size_t position);
    // The bytes written so far (GetLength() of them).
    const uint8_t* GetData() const { return m_data.data(); }
    std::vector<uint8_t> ToBytes() const;

private:
    std::vector<uint8_t> m_data; // capacity, a multiple of m_nGrowBy
    size_t m_nLength = 0;
    size_t m_nPosition = 0;
    size_t m_nGrowBy;
};
