/*
 * Keeps one position, shared by reading and writing, over a vector whose size is the capacity;
 * m_nLength marks where the real bytes end. After writing, SeekTo must move back before anything
 * can be read.
 */
#include "registry/MemoryStream.h"

#include <cstring>
#include <stdexcept>

CMemoryStream::CMemoryStream(size_t growBy) : m_nGrowBy(growBy ? growBy : kDefaultGrowBy) {}

CMemoryStream::CMemoryStream(const uint8_t* data, size_t size, size_t growBy)
    : m_nGrowBy(growBy ? growBy : kDefaultGrowBy)
{
    Write(data, size);
    m_nPosition = 0;
}

void CMemoryStream::Write(const void* data, size_t size)
{
    // Also lets a null pointer with size 0 through, as an empty vector may give.
    if (size == 0) return;
    if (size > SIZE_MAX - m_nPosition) throw std::length_error("memory stream too large");
    const size_t end = m_nPosition + size;
    if (end > m_data.size()) {
        // Rounds up to whole steps: an end of 1500 with steps of 1024 gives 2 steps, 2048 bytes.
        const size_t steps = (end + m_nGrowBy - 1) / m_nGrowBy;
        m_data.resize(steps * m_nGrowBy);
    }
    std::memcpy(m_data.data() + m_nPosition, data, size);
    m_nPosition = end;
    if (end > m_nLength) m_nLength = end;
}

size_t CMemoryStream::Read(void* data, size_t size)
{
    const size_t n = size < BytesLeft() ? size : BytesLeft();
    if (n) std::memcpy(data, m_data.data() + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemoryStream::SeekTo(size_t position)
{
    m_nPosition = position < m_nLength ? position : m_nLength;
}

std::vector<uint8_t> CMemoryStream::ToBytes() const
{
    return std::vector<uint8_t>(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(m_nLength));
}
