#include "registry/RegistryFunc.h"

#include "registry/Archive.h"
#include "registry/ByteArray.h"
#include "registry/DWordArray.h"
#include "registry/MemoryStream.h"
#include "registry/ObList.h"
#include "registry/StringArray.h"
#include "registry/StringList.h"
#include "registry/WordArray.h"

#include <cwchar>
#include <new>

IMPLEMENT_DYNCREATE(CRegistryFunc, CObject)

namespace {

// One trailing backslash goes; "a\\" keeps one of its two.
std::wstring TrimOneBackslash(LPCWSTR path)
{
    // A null path becomes an empty one, which the registry functions take as the key itself.
    std::wstring p = path ? path : L"";
    if (!p.empty() && p.back() == L'\\') p.pop_back();
    return p;
}

// Reads a whole stored collection into values, which is empty before and, when the read
// fails, after it: a failed read never leaves part of a collection behind.
template <typename Collection> BOOL ReadWholeCollection(CRegistryFunc& registry, LPCWSTR name, Collection& values)
{
    // Serialize fills the caller's collection directly, so when it raises halfway the elements
    // read up to then are still there; the second RemoveAll drops them.
    values.RemoveAll();
    if (registry.ReadSerialized(name, values)) return TRUE;
    values.RemoveAll();
    return FALSE;
}

// Builds a value's bytes through a storing archive. False when the stored form cannot
// be made (a class that cannot be stored, memory exhausted).
template <typename F> bool StoreBytes(F&& store, std::vector<uint8_t>& bytes)
{
    try {
        CMemoryStream stream;
        {
            CArchive ar(stream, CArchive::store);
            store(ar);
            // Closing here, rather than leaving it to the destructor, lets a failed flush raise
            // and reach the handlers below. The destructor would hide it and a shortened value
            // would be stored.
            ar.Close();
        }
        // Assigned only after everything was stored, so on a failure caught here the caller's
        // vector is unchanged.
        bytes = stream.ToBytes();
        return true;
    } catch (const CArchiveException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads a value's bytes through a loading archive. A value that ends early or holds
// something else than the form expected is reported as false: registry values are
// outside data, and a damaged one must never bring the program down.
template <typename F> bool LoadBytes(const std::vector<BYTE>& bytes, F&& load)
{
    try {
        CMemoryStream stream(bytes.data(), bytes.size());
        CArchive ar(stream, CArchive::load);
        // Only missing or wrong data is reported; bytes left over after load has finished are
        // ignored.
        load(ar);
        return true;
    } catch (const CArchiveException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

CRegistryFunc::CRegistryFunc() = default;

CRegistryFunc::CRegistryFunc(HKEY root, BOOL bReadOnly)
    : m_hKey(COwnedOrRootRegKey::Borrowed(root)), m_bReadOnly(bReadOnly ? TRUE : FALSE)
{
}

CRegistryFunc::CRegistryFunc(HKEY root, BOOL bReadOnly, REGSAM openAccess)
    : m_hKey(COwnedOrRootRegKey::Borrowed(root)), m_bReadOnly(bReadOnly ? TRUE : FALSE), m_samOpen(openAccess)
{
}

CRegistryFunc::~CRegistryFunc() = default;

REGSAM CRegistryFunc::Access() const
{
    // A non-zero mask given at construction wins over the read-only flag. It governs OpenKey and
    // KeyExists, while CreateKey and DeleteKeyTree ask for KEY_ALL_ACCESS themselves.
    if (m_samOpen != 0) return m_samOpen;
    return m_bReadOnly ? kReadOnlyAccess : KEY_ALL_ACCESS;
}

void CRegistryFunc::Record(LONG result, DWORD type, DWORD size)
{
    m_lResult = result;
    m_dwType = type;
    m_dwSize = size;
}

// 1
BOOL CRegistryFunc::EnumValueNames(CStringArray& names)
{
    BOOL any = FALSE;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kMaxNameLength + 1];
        // The call overwrites cch with the length found, so it must be set to the full buffer size
        // again on each pass.
        DWORD cch = kMaxNameLength + 1;
        // Any error ends the loop, not just the end of the list. Names are appended to what the
        // caller's array already holds, and the result tells whether at least one was found.
        if (RegEnumValueW(m_hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.Add(std::wstring(name, cch));
        any = TRUE;
    }
    return any;
}

// 2
BOOL CRegistryFunc::KeyExists(LPCWSTR path)
{
    const std::wstring p = TrimOneBackslash(path);
    HKEY key = nullptr;
    // Opening is the test, so a key that exists but refuses the requested access also gives FALSE;
    // the recorded result tells the two apart.
    const LONG r = RegOpenKeyExW(m_hKey, p.c_str(), 0, Access(), &key);
    // Holds the probe handle just for this call; the current key stays as it was.
    CScopedRegKey temporary(r == ERROR_SUCCESS ? key : nullptr);
    Record(r, 0, 0);
    return r == ERROR_SUCCESS;
}

// 3
BOOL CRegistryFunc::ValueExists(LPCWSTR name)
{
    // Passing no buffers asks only whether the value is there. A null or empty name means the
    // key's default value.
    const LONG r = RegQueryValueExW(m_hKey, name, nullptr, nullptr, nullptr, nullptr);
    Record(r, 0, 0);
    return r == ERROR_SUCCESS;
}

// 4
BOOL CRegistryFunc::CreateKey(LPCWSTR path)
{
    if (m_bReadOnly) return FALSE;
    const std::wstring p = TrimOneBackslash(path);
    HKEY key = nullptr;
    const LONG r =
        RegCreateKeyExW(m_hKey, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    Record(r, 0, 0);
    if (r != ERROR_SUCCESS) return FALSE;
    // Reached only on success, so a failed call keeps the current key. This holds for OpenKey too.
    m_hKey.Reset(key);
    return TRUE;
}

// 5
BOOL CRegistryFunc::OpenKey(LPCWSTR path)
{
    // Set before the attempt and untrimmed, so it holds the path last asked for even when opening
    // fails.
    m_strKey = path ? path : L"";
    const std::wstring p = TrimOneBackslash(path);
    HKEY key = nullptr;
    const LONG r = RegOpenKeyExW(m_hKey, p.c_str(), 0, Access(), &key);
    Record(r, 0, 0);
    if (r != ERROR_SUCCESS) return FALSE;
    m_hKey.Reset(key);
    return TRUE;
}

// 6
void CRegistryFunc::CloseKey()
{
    m_hKey.Close();
}

// 7
void CRegistryFunc::FlushKey()
{
    if (m_hKey) RegFlushKey(m_hKey);
}

// 8
BOOL CRegistryFunc::DeleteValue(LPCWSTR name)
{
    const LONG r = RegDeleteValueW(m_hKey, name);
    Record(r, 0, 0);
    return r == ERROR_SUCCESS;
}

// 9
BOOL CRegistryFunc::DeleteKeyTree(LPCWSTR path, HKEY parent)
{
    // The path is relative to parent, not to the current key. A failure partway returns FALSE and
    // leaves the sub-keys deleted so far deleted.
    if (m_bReadOnly || !path) return FALSE;
    const std::wstring p = TrimOneBackslash(path);
    {
        HKEY raw = nullptr;
        if (RegOpenKeyExW(parent, p.c_str(), 0, KEY_ALL_ACCESS, &raw) != ERROR_SUCCESS) return FALSE;
        CScopedRegKey key(raw);
        // Always the first sub-key: each one deleted moves the next to index 0.
        for (;;) {
            wchar_t name[kMaxNameLength + 1];
            DWORD cch = kMaxNameLength + 1;
            const LONG r = RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) return FALSE;
            // Children are addressed by their full path from parent. For A holding B, the call for
            // A recurses with A\B, deletes it, finds no more sub-keys, and then deletes A.
            const std::wstring child = p + L"\\" + std::wstring(name, cch);
            if (!DeleteKeyTree(child.c_str(), parent)) return FALSE;
        }
    }
    // RegDeleteKeyW refuses a key that still has sub-keys, hence the loop first. The block above
    // has ended by now, so this key's own handle is closed before the key is deleted.
    const LONG r = RegDeleteKeyW(parent, p.c_str());
    Record(r, 0, 0);
    return r == ERROR_SUCCESS;
}

BOOL CRegistryFunc::StoreBinary(LPCWSTR name, const std::vector<uint8_t>& bytes)
{
    return WriteBinary(name, bytes.data(), static_cast<UINT>(bytes.size()));
}

BOOL CRegistryFunc::WriteObjectData(LPCWSTR name, CObject& object)
{
    if (m_bReadOnly) return FALSE;
    std::vector<uint8_t> bytes;
    // Stores the object's data without a class tag, so the reader must supply an object of the
    // same class. WriteObjectPtr stores the tag as well, and ReadObjectPtr creates the object from
    // it.
    if (!StoreBytes([&](CArchive& ar) { object.Serialize(ar); }, bytes)) return FALSE;
    return StoreBinary(name, bytes);
}

// 10
BOOL CRegistryFunc::WriteObjectPtr(LPCWSTR name, const CObject* object)
{
    if (m_bReadOnly) return FALSE;
    std::vector<uint8_t> bytes;
    // A null object is valid and is stored as the two bytes 00 00.
    if (!StoreBytes([&](CArchive& ar) { ar.WriteObject(object); }, bytes)) return FALSE;
    return StoreBinary(name, bytes);
}

// 11
BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CObject& object)
{
    return WriteObjectData(name, object);
}

// 12
BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CObList& list)
{
    // The cast selects the CObject overload; without it this function would call itself without
    // end. The same holds for the four array and list overloads further down.
    return WriteSerialized(name, static_cast<CObject&>(list));
}

// 13
BOOL CRegistryFunc::WriteBinary(LPCWSTR name, const BYTE* data, UINT count)
{
    if (m_bReadOnly) return FALSE;
    const LONG r = RegSetValueExW(m_hKey, name, 0, REG_BINARY, data, count);
    Record(r, REG_BINARY, count);
    return r == ERROR_SUCCESS;
}

// 14
BOOL CRegistryFunc::WritePoint(LPCWSTR name, const POINT& point)
{
    if (m_bReadOnly) return FALSE;
    CDWordArray values;
    values.Add(static_cast<uint32_t>(point.x));
    values.Add(static_cast<uint32_t>(point.y));
    // The point is stored as a five-element array of which ReadPoint uses the first two. For (3,
    // -1) the bytes are 05 00, 03 00 00 00, FF FF FF FF and twelve zeros, 22 in all.
    values.Add(0);
    values.Add(0);
    values.Add(0);
    std::vector<uint8_t> bytes;
    if (!StoreBytes([&](CArchive& ar) { values.Serialize(ar); }, bytes)) return FALSE;
    const DWORD size = static_cast<DWORD>(bytes.size());
    const LONG r = RegSetValueExW(m_hKey, name, 0, REG_BINARY, bytes.data(), size);
    // Points are recorded with type 2 although the value is REG_BINARY.
    Record(r, 2, size);
    return r == ERROR_SUCCESS;
}

// 15
BOOL CRegistryFunc::WriteRect(LPCWSTR name, const RECT& rect)
{
    if (m_bReadOnly) return FALSE;
    std::vector<uint8_t> bytes;
    if (!StoreBytes(
            [&](CArchive& ar) {
                // Four 32-bit numbers with no count in front, 16 bytes. ReadRect relies on this
                // order: left, top, right, bottom.
                ar << static_cast<int32_t>(rect.left) << static_cast<int32_t>(rect.top)
                   << static_cast<int32_t>(rect.right) << static_cast<int32_t>(rect.bottom);
            },
            bytes))
        return FALSE;
    return StoreBinary(name, bytes);
}

// 16
BOOL CRegistryFunc::WriteWordArray(LPCWSTR name, const CWordArray& values)
{
    if (m_bReadOnly) return FALSE;
    std::vector<uint8_t> bytes;
    if (!StoreBytes(
            [&](CArchive& ar) {
                if (values.GetSize() > 0xFFFFFFFFu) throw CArchiveException(CArchiveException::generic);
                // The count is always 32 bits here, unlike the array's own Serialize, which starts
                // with a 16-bit one. Three elements take 4 + 3 * 2 = 10 bytes. ReadWordArray
                // expects this form, so the two must change together.
                ar << static_cast<uint32_t>(values.GetSize());
                for (uint16_t v : values) ar << v;
            },
            bytes))
        return FALSE;
    return StoreBinary(name, bytes);
}

// 17-20
BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CByteArray& values)
{
    return WriteSerialized(name, static_cast<CObject&>(values));
}

BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CDWordArray& values)
{
    return WriteSerialized(name, static_cast<CObject&>(values));
}

BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CStringArray& values)
{
    return WriteSerialized(name, static_cast<CObject&>(values));
}

BOOL CRegistryFunc::WriteSerialized(LPCWSTR name, CStringList& values)
{
    return WriteSerialized(name, static_cast<CObject&>(values));
}

// 21
BOOL CRegistryFunc::WriteString(LPCWSTR name, const std::wstring& text)
{
    if (m_bReadOnly) return FALSE;
    // Counts the terminator, which REG_SZ data should include. "ab" gives 3 characters and 6
    // bytes; the registry is given the bytes, while the record holds the characters.
    const DWORD chars = static_cast<DWORD>(text.size() + 1);
    const LONG r =
        RegSetValueExW(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), chars * sizeof(wchar_t));
    Record(r, REG_SZ, chars);
    return r == ERROR_SUCCESS;
}

// 22
BOOL CRegistryFunc::WriteDouble(LPCWSTR name, double value)
{
    if (m_bReadOnly) return FALSE;
    // Stores the double's 8 bytes as they lie in memory, which is how ReadDouble takes them back.
    // The outcome is only in the return value; the record is not touched.
    return RegSetValueExW(m_hKey, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// 23
BOOL CRegistryFunc::WriteDword(LPCWSTR name, int value)
{
    if (m_bReadOnly) return FALSE;
    const DWORD v = static_cast<DWORD>(value);
    return RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

// 24
BOOL CRegistryFunc::WriteDword(LPCWSTR name, DWORD value)
{
    if (m_bReadOnly) return FALSE;
    const LONG r = RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    Record(r, REG_DWORD, sizeof value);
    return r == ERROR_SUCCESS;
}

// 25
BOOL CRegistryFunc::ReadObjectPtr(LPCWSTR name, std::unique_ptr<CObject>& object)
{
    // Emptied first, so the caller never keeps an old object after a failure. TRUE with an empty
    // pointer means that a null was stored.
    object.reset();
    std::vector<BYTE> bytes;
    if (!ReadBinary(name, bytes)) return FALSE;
    std::unique_ptr<CObject> read;
    // An empty value passes ReadBinary but fails here, because even a null object has a 2-byte
    // tag.
    if (!LoadBytes(bytes, [&](CArchive& ar) { read = ar.ReadObject(&CObject::classInfo); })) return FALSE;
    object = std::move(read);
    return TRUE;
}

BOOL CRegistryFunc::ReadObjectData(LPCWSTR name, CObject& object)
{
    std::vector<BYTE> bytes;
    if (!ReadBinary(name, bytes)) return FALSE;
    // Loads straight into the caller's object, which may be left partly changed on failure. FALSE
    // with a recorded ERROR_SUCCESS means that the value was found but its bytes could not be
    // decoded.
    return LoadBytes(bytes, [&](CArchive& ar) { object.Serialize(ar); }) ? TRUE : FALSE;
}

// 26
BOOL CRegistryFunc::ReadSerialized(LPCWSTR name, CObject& object)
{
    return ReadObjectData(name, object);
}

// 27
BOOL CRegistryFunc::ReadObList(LPCWSTR name, CObList& list)
{
    return ReadWholeCollection(*this, name, list);
}

// 28
BOOL CRegistryFunc::ReadBinary(LPCWSTR name, std::vector<BYTE>& bytes)
{
    bytes.clear();
    DWORD size = 0;
    // The first query asks only for the size. The value's type is not requested, so any type
    // yields its raw bytes and is recorded as REG_BINARY.
    LONG r = RegQueryValueExW(m_hKey, name, nullptr, nullptr, nullptr, &size);
    if (r != ERROR_SUCCESS || size == 0) {
        Record(r, REG_BINARY, 0);
        // An existing value of zero bytes counts as read and gives an empty vector.
        return r == ERROR_SUCCESS;
    }
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        Record(ERROR_NOT_ENOUGH_MEMORY, REG_BINARY, 0);
        return FALSE;
    }
    DWORD read = size;
    // The value may change between the two queries: if it grew, this one fails with
    // ERROR_MORE_DATA; if it shrank, the resize below cuts the vector to what was read.
    r = RegQueryValueExW(m_hKey, name, nullptr, nullptr, bytes.data(), &read);
    if (r != ERROR_SUCCESS) {
        bytes.clear();
        Record(r, REG_BINARY, 0);
        return FALSE;
    }
    bytes.resize(read);
    Record(r, REG_BINARY, read);
    return TRUE;
}

// 29
BOOL CRegistryFunc::ReadRect(LPCWSTR name, RECT& rect)
{
    std::vector<BYTE> bytes;
    if (!ReadBinary(name, bytes)) return FALSE;
    int32_t v[4] = {};
    // Decoded into a local array first, so rect keeps its old contents when the value is too
    // short.
    if (!LoadBytes(bytes, [&](CArchive& ar) { ar >> v[0] >> v[1] >> v[2] >> v[3]; })) return FALSE;
    rect.left = v[0];
    rect.top = v[1];
    rect.right = v[2];
    rect.bottom = v[3];
    return TRUE;
}

// 30
BOOL CRegistryFunc::ReadPoint(LPCWSTR name, POINT& point)
{
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) {
        Record(r, 2, 8);
        return FALSE;
    }
    if (type != REG_BINARY) {
        Record(r, 2, 8);
        return TRUE;
    }
    std::vector<BYTE> bytes(size);
    DWORD read = size;
    r = RegQueryValueExW(m_hKey, name, nullptr, nullptr, bytes.data(), &read);
    // Records a fixed size of 8, not the number of bytes read.
    Record(r, 2, 8);
    if (r != ERROR_SUCCESS) return FALSE;
    bytes.resize(read);
    CDWordArray values;
    // Two elements are enough, so a stored array shorter than the five that WritePoint makes is
    // still accepted.
    if (!LoadBytes(bytes, [&](CArchive& ar) { values.Serialize(ar); }) || values.GetSize() < 2) return FALSE;
    // Going through int32_t brings negative coordinates back: 0xFFFFFFFF becomes -1.
    point.x = static_cast<LONG>(static_cast<int32_t>(values[0]));
    point.y = static_cast<LONG>(static_cast<int32_t>(values[1]));
    return TRUE;
}

// 31
BOOL CRegistryFunc::ReadByteArray(LPCWSTR name, CByteArray& values)
{
    return ReadWholeCollection(*this, name, values);
}

// 32
BOOL CRegistryFunc::ReadWordArray(LPCWSTR name, CWordArray& values)
{
    values.RemoveAll();
    std::vector<BYTE> bytes;
    if (!ReadBinary(name, bytes)) return FALSE;
    CWordArray read;
    if (!LoadBytes(bytes, [&](CArchive& ar) {
            uint32_t n = 0;
            ar >> n;
            // Refuses a count larger than the remaining bytes can hold, before SetSize allocates
            // for it.
            ar.CheckCount(n, 2);
            read.SetSize(n);
            for (uint32_t i = 0; i < n; ++i) ar >> read[i];
        }))
        return FALSE;
    // Copied only after the whole array was decoded; until then values stays empty.
    for (uint16_t v : read) values.Add(v);
    return TRUE;
}

// 33
BOOL CRegistryFunc::ReadDwordArray(LPCWSTR name, CDWordArray& values)
{
    return ReadWholeCollection(*this, name, values);
}

// 34
BOOL CRegistryFunc::ReadStringArray(LPCWSTR name, CStringArray& values)
{
    return ReadWholeCollection(*this, name, values);
}

// 35
BOOL CRegistryFunc::ReadStringList(LPCWSTR name, CStringList& values)
{
    return ReadWholeCollection(*this, name, values);
}

// 36
BOOL CRegistryFunc::ReadString(LPCWSTR name, std::wstring& text)
{
    text.clear();
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) {
        Record(r, type, 0);
        return FALSE;
    }
    // The size recorded here is in bytes and includes a stored terminator.
    Record(r, type, size);
    if (size == 0) return TRUE;
    // Room for a terminator that the stored data may lack, and for an odd byte count.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD read = size;
    r = RegQueryValueExW(m_hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &read);
    if (r != ERROR_SUCCESS) {
        // Only the result is replaced; the type and size from the first query stay recorded.
        m_lResult = r;
        return FALSE;
    }
    // Stops at the first zero character or at the end of the data. The 6 bytes of "ab" with its
    // terminator and the 4 bytes without it both give "ab"; of several zero-separated strings only
    // the first is kept.
    text.assign(buffer.data(), wcsnlen(buffer.data(), read / sizeof(wchar_t)));
    return TRUE;
}

// 37
BOOL CRegistryFunc::ReadDouble(LPCWSTR name, double& value)
{
    double v = 0;
    DWORD type = 0, size = sizeof v;
    const LONG r = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    Record(r, type, size);
    // A shorter value (a DWORD, say) is not a double.
    if (r != ERROR_SUCCESS || size != sizeof v) return FALSE;
    value = v;
    return TRUE;
}

// 38
BOOL CRegistryFunc::ReadDword(LPCWSTR name, int& value)
{
    DWORD v = 0;
    if (!ReadDword(name, v)) return FALSE;
    // Reverses the cast made when writing, so a stored 0xFFFFFFFF comes back as -1.
    value = static_cast<int>(v);
    return TRUE;
}

// 39
BOOL CRegistryFunc::ReadDword(LPCWSTR name, DWORD& value)
{
    DWORD v = 0, type = 0, size = sizeof v;
    const LONG r = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    Record(r, type, size);
    // Any value of exactly 4 bytes is accepted, whatever its type.
    if (r != ERROR_SUCCESS || size != sizeof v) return FALSE;
    value = v;
    return TRUE;
}

// 40
BOOL CRegistryFunc::EnumKeyNames(CStringArray& names)
{
    for (DWORD i = 0;; ++i) {
        wchar_t name[kMaxNameLength + 1];
        DWORD cch = kMaxNameLength + 1;
        if (RegEnumKeyExW(m_hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.Add(std::wstring(name, cch));
    }
    // Returns TRUE even when there are no sub-keys or the listing stopped on an error, unlike
    // EnumValueNames; callers must look at names.
    return TRUE;
}
