#pragma once
// Binary archive over a memory stream: numbers little-endian, whatever the machine.
// A storing archive collects bytes in a 4096-byte buffer and hands them to the stream
// when the buffer is full and on Flush/Close/destruction. A loading archive reads the
// stream directly and checks every read against the bytes that are left, raising
// CArchiveException(endOfFile) instead of reading past them.
//
// Stored forms:
//   count          16 bits, or 0xFFFF followed by 32 bits for counts of 0xFFFF and more
//   text           count of UTF-16 units, then the units (16 bits each)
//   object         a class tag, then the object's own Serialize data:
//                    0x0000                       null pointer (no data follows)
//                    0xFFFF schema:16 len:16 name  a class not yet seen in this archive
//                                                 (ASCII name); it gets the next index
//                    0x8000 | index               a class seen before in this archive
//                  Class indices start at 1. Objects are always stored whole, never as a
//                  reference to an object stored before.
#include "registry/ArchiveException.h"
#include "registry/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CObject;
class CRuntimeClass;

class CArchive {
public:
    enum Mode {
        store = 0,
        load = 1
    };
    static constexpr size_t kBufferSize = 4096;
    // Longest class name accepted when loading.
    static constexpr size_t kMaxClassName = 64;
    // Deepest nesting of objects inside objects accepted when loading, so that corrupt
    // data cannot recurse until the stack runs out.
    static constexpr int kMaxObjectDepth = 64;

    CArchive(CMemoryStream& stream, Mode mode);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    void Write(const void* data, size_t size);
    // Reads exactly size bytes or raises endOfFile (reading nothing then).
    void Read(void* data, size_t size);
    // Bytes still to be read (loading).
    size_t BytesLeft() const;
    // Raises endOfFile unless count items of at least minBytesEach bytes can still be
    // read, so that a corrupt count never makes a loader allocate for data that is not there.
    void CheckCount(uint64_t count, size_t minBytesEach) const;

    // Hands buffered bytes to the stream (storing).
    void Flush();
    // Flushes; the archive must not be used afterwards.
    void Close();

    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v);
    CArchive& operator<<(double v);
    CArchive& operator>>(uint8_t& v);
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(double& v);

    void WriteCount(uint64_t count);
    uint32_t ReadCount();
    void WriteString(const std::wstring& text);
    std::wstring ReadString();

    // Stores the object with its class information; the class must be serialisable
    // (declared with DECLARE_SERIAL), else badClass.
    void WriteObject(const CObject* object);
    // Reads an object stored by WriteObject and creates it through its class name.
    // The class must be registered, have the stored schema and derive from expected
    // (null means any class). Returns null for a stored null pointer.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* expected);

    void WriteClass(const CRuntimeClass* c);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected);

private:
    void WriteLE(uint64_t v, size_t bytes);
    uint64_t ReadLE(size_t bytes);

    CMemoryStream& m_stream;
    Mode m_mode;
    std::vector<uint8_t> m_buffer;               // storing: bytes not yet handed to the stream
    std::vector<const CRuntimeClass*> m_classes; // classes seen, index = position + 1
    int m_nDepth = 0;                            // objects being loaded inside each other
    bool m_bClosed = false;
};
