#pragma once
// Typed access to the values of one open registry key: texts, 32-bit numbers, doubles,
// raw bytes, points, rectangles, and objects and collections in their serialised form.
//
// Every operation returns TRUE (1) on success and FALSE (0) otherwise, and most leave
// the registry's result code, the value type and the value size of their last call in
// m_lResult, m_dwType and m_dwSize (each operation's comment says whether it records).
// In read-only mode keys are opened with query, enumerate and notify rights only and
// every write returns FALSE at once without touching the registry. A caller that needs
// less than the mode's rights (the language setting: query to read, set-value to write)
// names the rights to open keys with at construction.
//
// The object starts on the root key given at construction; OpenKey and CreateKey move
// it down to a sub-key, relative to the current key. A sub-key held before is closed
// when it is replaced; the root is never closed. Paths given to KeyExists, CreateKey,
// OpenKey and DeleteKeyTree lose one trailing backslash before use.
//
// Serialised values are read back from outside data: a value that is truncated or
// corrupt makes the read return FALSE (the archive's error is caught here); reads never
// go past the bytes of the value.
//
// One thread at a time.
#include "registry/Object.h"
#include "base/ScopedRegKey.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CByteArray;
class CDWordArray;
class CObList;
class CStringArray;
class CStringList;
class CWordArray;

class CRegistryFunc : public CObject {
    DECLARE_DYNCREATE(CRegistryFunc)
public:
    // Rights of keys opened in read-only mode: query, enumerate, notify, without the
    // standard read right.
    static constexpr REGSAM kReadOnlyAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
    static constexpr DWORD kMaxNameLength = 1023;

    // No key, not read-only (the state of an object created by its class name).
    CRegistryFunc();
    // Starts on the root key (not closed by this object) in the given mode.
    CRegistryFunc(HKEY root, BOOL bReadOnly);
    // The same, and KeyExists and OpenKey open keys with openAccess instead of the mode's
    // rights (0: the mode's rights). CreateKey and DeleteKeyTree keep full access.
    CRegistryFunc(HKEY root, BOOL bReadOnly, REGSAM openAccess);
    ~CRegistryFunc() override;

    // The class's own operations, in the order of its virtual table.

    // 1. Appends the name of every value of the key (up to 1023 characters) to names,
    //    which is not emptied first. TRUE when the key has at least one value. Does not record.
    virtual BOOL EnumValueNames(CStringArray& names);
    // 2. Whether the sub-key can be opened with this object's open rights. Records (0, 0).
    virtual BOOL KeyExists(LPCWSTR path);
    // 3. Whether the value exists. Records (0, 0).
    virtual BOOL ValueExists(LPCWSTR name);
    // 4. Refuses when read-only. Creates or opens the sub-key with full access; it becomes
    //    the current key. Records (0, 0).
    virtual BOOL CreateKey(LPCWSTR path);
    // 5. Keeps path in m_strKey as passed, then opens the sub-key with this object's
    //    open rights; it becomes the current key. Records (0, 0).
    virtual BOOL OpenKey(LPCWSTR path);
    // 6. Closes the current key (a root is let go without closing); m_hKey becomes null.
    virtual void CloseKey();
    // 7. Writes the current key's changes to storage.
    virtual void FlushKey();
    // 8. Deletes the value. Not refused when read-only: the key's rights then make it
    //    fail. Records (0, 0).
    virtual BOOL DeleteValue(LPCWSTR name);
    // 9. Refuses when read-only. Deletes parent\path with every sub-key below it, depth
    //    first; stops with FALSE at the first part that cannot be deleted, leaving the
    //    rest. Records the final delete (0, 0).
    virtual BOOL DeleteKeyTree(LPCWSTR path, HKEY parent);
    // 10. Refuses when read-only. Stores the object with its class information (its class
    //     must be serialisable) as a binary value.
    virtual BOOL WriteObjectPtr(LPCWSTR name, const CObject* object);
    // 11. Refuses when read-only. Stores what the object's Serialize writes as a binary value.
    virtual BOOL WriteSerialized(LPCWSTR name, CObject& object);
    // 12. As 11, for an object list.
    virtual BOOL WriteSerialized(LPCWSTR name, CObList& list);
    // 13. Refuses when read-only. REG_BINARY value of count bytes. Records (3, count).
    virtual BOOL WriteBinary(LPCWSTR name, const BYTE* data, UINT count);
    // 14. Refuses when read-only. Stores x, y, 0, 0, 0 as a serialised 32-bit array: a
    //     16-bit count 5, then the five values, little-endian (22 bytes), REG_BINARY.
    //     Records (2, 22).
    virtual BOOL WritePoint(LPCWSTR name, const POINT& point);
    // 15. Refuses when read-only. left, top, right, bottom as 32-bit values (16 bytes),
    //     REG_BINARY. Records (3, 16).
    virtual BOOL WriteRect(LPCWSTR name, const RECT& rect);
    // 16. Refuses when read-only. A 32-bit element count, then each element as 16 bits,
    //     little-endian, REG_BINARY. Records (3, bytes).
    virtual BOOL WriteWordArray(LPCWSTR name, const CWordArray& values);
    // 17-20. As 11, for the other collections.
    virtual BOOL WriteSerialized(LPCWSTR name, CByteArray& values);
    virtual BOOL WriteSerialized(LPCWSTR name, CDWordArray& values);
    virtual BOOL WriteSerialized(LPCWSTR name, CStringArray& values);
    virtual BOOL WriteSerialized(LPCWSTR name, CStringList& values);
    // 21. Refuses when read-only. REG_SZ with the terminating zero. Records (1, length + 1).
    virtual BOOL WriteString(LPCWSTR name, const std::wstring& text);
    // 22. Refuses when read-only. The 8 bytes of the double, REG_BINARY. Does not record.
    virtual BOOL WriteDouble(LPCWSTR name, double value);
    // 23. Refuses when read-only. REG_DWORD. Does not record.
    virtual BOOL WriteDword(LPCWSTR name, int value);
    // 24. As 23 for an unsigned value, and records (4, 4).
    virtual BOOL WriteDword(LPCWSTR name, DWORD value);
    // 25. Reads an object stored by WriteObjectPtr; object receives the new object (null
    //     for a stored null pointer, and on failure).
    virtual BOOL ReadObjectPtr(LPCWSTR name, std::unique_ptr<CObject>& object);
    // 26. Lets the object read itself (its Serialize) from the value.
    virtual BOOL ReadSerialized(LPCWSTR name, CObject& object);
    // 27. Deletes every element of the list, then 26. The list is empty after a failure.
    virtual BOOL ReadObList(LPCWSTR name, CObList& list);
    // 28. The value's bytes (empty for an empty value); bytes is emptied first and on
    //     failure. Records (3, bytes returned).
    virtual BOOL ReadBinary(LPCWSTR name, std::vector<BYTE>& bytes);
    // 29. A rectangle stored by WriteRect; FALSE when the value has fewer than 16 bytes.
    virtual BOOL ReadRect(LPCWSTR name, RECT& rect);
    // 30. A point stored by WritePoint. A value of another type than REG_BINARY leaves the
    //     point unchanged and still returns TRUE. Records (2, 8).
    virtual BOOL ReadPoint(LPCWSTR name, POINT& point);
    // 31. Empties the array, then 26 (empty again after a failure).
    virtual BOOL ReadByteArray(LPCWSTR name, CByteArray& values);
    // 32. Empties the array, then reads the form WriteWordArray stores.
    virtual BOOL ReadWordArray(LPCWSTR name, CWordArray& values);
    // 33-35. Empty the collection, then 26 (empty again after a failure).
    virtual BOOL ReadDwordArray(LPCWSTR name, CDWordArray& values);
    virtual BOOL ReadStringArray(LPCWSTR name, CStringArray& values);
    virtual BOOL ReadStringList(LPCWSTR name, CStringList& values);
    // 36. The value taken as wide text, up to its first zero; empty when the value is
    //     missing or empty (TRUE for an empty value). Records (stored type, byte size;
    //     0, 0 when missing).
    virtual BOOL ReadString(LPCWSTR name, std::wstring& text);
    // 37. A value of exactly 8 bytes as a double. Records (type, size as reported).
    virtual BOOL ReadDouble(LPCWSTR name, double& value);
    // 38. A value of exactly 4 bytes as a 32-bit number. Records (type, size as reported).
    virtual BOOL ReadDword(LPCWSTR name, int& value);
    // 39. As 38 for an unsigned value.
    virtual BOOL ReadDword(LPCWSTR name, DWORD& value);
    // 40. Appends the name of every sub-key (up to 1023 characters) to names, which is
    //     not emptied first. Always TRUE. Does not record.
    virtual BOOL EnumKeyNames(CStringArray& names);

    LONG m_lResult = ERROR_SUCCESS; // result of the last registry call that records
    DWORD m_dwType = 0;             // value type recorded (2 for points, 0 after key operations)
    DWORD m_dwSize = 0;             // value size recorded (bytes; characters for WriteString)
    COwnedOrRootRegKey m_hKey;      // the current key (a root is borrowed)
    std::wstring m_strKey;          // the path passed to the last OpenKey, unchanged
    BOOL m_bReadOnly = FALSE;
    REGSAM m_samOpen = 0; // rights KeyExists and OpenKey ask for; 0: the mode's

private:
    REGSAM Access() const;
    void Record(LONG result, DWORD type, DWORD size);
    BOOL StoreBinary(LPCWSTR name, const std::vector<uint8_t>& bytes);
    BOOL WriteObjectData(LPCWSTR name, CObject& object);
    BOOL ReadObjectData(LPCWSTR name, CObject& object);
};
