/*
 * Turns numbers, strings and whole objects into one run of bytes and back. The number operators go
 * through WriteLE and Write, or ReadLE and Read, so width and byte order are settled there, and
 * counts, strings and class tags are built on them. WriteObject and ReadObject handle a class tag
 * first and then let the object's own Serialize carry on in the same archive, which makes them
 * recursive. Nothing in the data marks the type of a plain value, so a loader must read in exactly
 * the order and widths in which the values were stored.
 */
#include "registry/Archive.h"

#include "registry/Object.h"
#include "registry/RuntimeClass.h"

#include <cstring>

namespace {
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// Stops at 0x7FFE because 0x8000 | 0x7FFF would be 0xFFFF, the tag that announces a new class.
constexpr uint16_t kMaxClassIndex = 0x7FFE;
constexpr uint16_t kBigCount = 0xFFFF;
} // namespace

CArchive::CArchive(CMemoryStream& stream, Mode mode) : m_stream(stream), m_mode(mode)
{
    if (IsStoring()) m_buffer.reserve(kBufferSize);
}

CArchive::~CArchive()
{
    // Bytes still buffered belong to the stream; a storing archive that is simply
    // dropped must not lose them.
    if (!m_bClosed && IsStoring()) {
        // An exception leaving a destructor would end the program, so a failed flush is swallowed
        // here. Only an explicit Close or Flush lets the caller learn of it.
        try {
            Flush();
        } catch (const std::exception&) {
            // Out of memory while growing the stream: nothing more can be done here.
        }
    }
}

void CArchive::Write(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size) {
        // Writing 5000 bytes to an empty buffer copies 4096, flushes, and leaves 904 buffered, so
        // the stream gets at most kBufferSize bytes at a time.
        const size_t room = kBufferSize - m_buffer.size();
        const size_t n = size < room ? size : room;
        m_buffer.insert(m_buffer.end(), p, p + n);
        p += n;
        size -= n;
        if (m_buffer.size() == kBufferSize) Flush();
    }
}

void CArchive::Read(void* data, size_t size)
{
    // The stream's own Read would just return fewer bytes, so a shortfall has to be caught before
    // calling it.
    if (size > m_stream.BytesLeft()) throw CArchiveException(CArchiveException::endOfFile);
    m_stream.Read(data, size);
}

size_t CArchive::BytesLeft() const
{
    return m_stream.BytesLeft();
}

void CArchive::CheckCount(uint64_t count, size_t minBytesEach) const
{
    if (minBytesEach == 0) minBytesEach = 1;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 9 bytes
    // left and 2 bytes each, 9 / 2 = 4, so a count of 5 raises.
    if (count > BytesLeft() / minBytesEach) throw CArchiveException(CArchiveException::endOfFile);
}

void CArchive::Flush()
{
    if (!m_buffer.empty()) {
        m_stream.Write(m_buffer.data(), m_buffer.size());
        // Cleared only after the stream has taken the bytes: if growing the stream raises, they
        // stay buffered for another attempt.
        m_buffer.clear();
    }
}

void CArchive::Close()
{
    if (IsStoring()) Flush();
    // Set last, so that after a flush that raises the destructor still tries once more.
    m_bClosed = true;
}

void CArchive::WriteLE(uint64_t v, size_t bytes)
{
    uint8_t b[8];
    // Lowest byte first: 0x1234 in 2 bytes becomes 34 12. The width must not exceed 8, the size of
    // b.
    for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, bytes);
}

uint64_t CArchive::ReadLE(size_t bytes)
{
    uint8_t b[8];
    Read(b, bytes);
    uint64_t v = 0;
    // Each byte is widened before the shift, since shifting a 32-bit int by 32 or more is
    // undefined.
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

CArchive& CArchive::operator<<(uint8_t v)
{
    WriteLE(v, 1);
    return *this;
}
CArchive& CArchive::operator<<(uint16_t v)
{
    WriteLE(v, 2);
    return *this;
}
CArchive& CArchive::operator<<(uint32_t v)
{
    WriteLE(v, 4);
    return *this;
}
CArchive& CArchive::operator<<(int32_t v)
{
    WriteLE(static_cast<uint32_t>(v), 4);
    return *this;
}

CArchive& CArchive::operator<<(double v)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof v, "double is 64 bits");
    // Copies the bit pattern; a cast to an integer would convert the number and lose its fraction.
    std::memcpy(&bits, &v, sizeof bits);
    WriteLE(bits, 8);
    return *this;
}

CArchive& CArchive::operator>>(uint8_t& v)
{
    v = static_cast<uint8_t>(ReadLE(1));
    return *this;
}
CArchive& CArchive::operator>>(uint16_t& v)
{
    v = static_cast<uint16_t>(ReadLE(2));
    return *this;
}
CArchive& CArchive::operator>>(uint32_t& v)
{
    v = static_cast<uint32_t>(ReadLE(4));
    return *this;
}
CArchive& CArchive::operator>>(int32_t& v)
{
    v = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4)));
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    const uint64_t bits = ReadLE(8);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

void CArchive::WriteCount(uint64_t count)
{
    // 65534 is stored in 2 bytes as FE FF. 65535 needs the long form, FF FF FF FF 00 00, because
    // its short form would be taken for the marker.
    if (count < kBigCount) {
        *this << static_cast<uint16_t>(count);
    } else {
        if (count > 0xFFFFFFFFu) throw CArchiveException(CArchiveException::generic);
        *this << kBigCount << static_cast<uint32_t>(count);
    }
}

uint32_t CArchive::ReadCount()
{
    uint16_t small = 0;
    *this >> small;
    if (small != kBigCount) return small;
    uint32_t big = 0;
    *this >> big;
    return big;
}

void CArchive::WriteString(const std::wstring& text)
{
    WriteCount(text.size());
    for (wchar_t c : text) *this << static_cast<uint16_t>(c);
}

std::wstring CArchive::ReadString()
{
    const uint32_t n = ReadCount();
    // Must come before the reserve, or a damaged count could demand memory for billions of
    // characters.
    CheckCount(n, 2);
    std::wstring text;
    text.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t c = 0;
        *this >> c;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

void CArchive::WriteClass(const CRuntimeClass* c)
{
    if (!c || !c->IsSerializable()) throw CArchiveException(CArchiveException::badClass);
    // A class is described in full once and then named by position: if B was the second class
    // stored, its next object gets the tag 0x8002.
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (m_classes[i] == c) {
            *this << static_cast<uint16_t>(kClassTag | (i + 1));
            return;
        }
    }
    if (m_classes.size() >= kMaxClassIndex) throw CArchiveException(CArchiveException::generic);
    const size_t len = std::strlen(c->m_lpszClassName);
    if (len > kMaxClassName) throw CArchiveException(CArchiveException::badClass);
    *this << kNewClassTag << static_cast<uint16_t>(c->m_wSchema) << static_cast<uint16_t>(len);
    Write(c->m_lpszClassName, len);
    // The position in this list is the index that later tags use. ReadClass appends at the same
    // point, so both lists grow in the same order.
    m_classes.push_back(c);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected)
{
    uint16_t tag = 0;
    *this >> tag;
    if (tag == kNullTag) return nullptr;

    const CRuntimeClass* c = nullptr;
    if (tag == kNewClassTag) {
        uint16_t schema = 0, len = 0;
        *this >> schema >> len;
        if (len == 0 || len > kMaxClassName) throw CArchiveException(CArchiveException::badClass);
        // The extra zeroed byte terminates a name of the full kMaxClassName length.
        char name[kMaxClassName + 1] = {};
        Read(name, len);
        // A zero byte inside the name would make FromName look up only the part before it; the
        // lengths then differ and the name is refused.
        if (std::strlen(name) != len) throw CArchiveException(CArchiveException::badClass);
        c = CRuntimeClass::FromName(name);
        if (!c || !c->IsSerializable()) throw CArchiveException(CArchiveException::badClass);
        // Schemas must be equal; data stored under an older number is refused, not converted.
        if (c->m_wSchema != schema) throw CArchiveException(CArchiveException::badSchema);
        if (m_classes.size() >= kMaxClassIndex) throw CArchiveException(CArchiveException::badIndex);
        m_classes.push_back(c);
    } else if (tag & kClassTag) {
        const size_t index = tag & ~kClassTag;
        // The tag 0x8002 gives index 2, found at m_classes[1]. Index 0 and indices beyond the
        // classes read so far are refused before the lookup.
        if (index == 0 || index > m_classes.size()) throw CArchiveException(CArchiveException::badIndex);
        c = m_classes[index - 1];
    } else {
        // A reference to an object stored before: this archive never writes one.
        throw CArchiveException(CArchiveException::badIndex);
    }
    // Checked for new and repeated classes alike, and before ReadObject creates anything. A null
    // tag has already returned, so null is accepted whatever class is expected.
    if (expected && !c->IsDerivedFrom(expected)) throw CArchiveException(CArchiveException::badClass);
    return c;
}

void CArchive::WriteObject(const CObject* object)
{
    if (!object) {
        *this << kNullTag;
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Serialize is shared by storing and loading, so it is not const; storing leaves
    // the object as it was.
    const_cast<CObject*>(object)->Serialize(*this);
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* expected)
{
    const CRuntimeClass* c = ReadClass(expected);
    if (!c) return nullptr;
    std::unique_ptr<CObject> object = c->CreateObject();
    if (!object) throw CArchiveException(CArchiveException::badClass);
    // Objects may nest 64 deep; the next one inside raises. The guard lowers the depth again even
    // when Serialize raises, so the count stays right for later reads.
    if (m_nDepth >= kMaxObjectDepth) throw CArchiveException(CArchiveException::generic);
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_nDepth);
    // When Serialize raises, the half-read object is freed on the way out.
    object->Serialize(*this);
    return object;
}
