// CRegistryFunc on Wine's real registry, under a key of its own that each test creates
// and removes again: HKEY_CURRENT_USER\Software\TavroUtilityTests\<random>.
#include "base/ScopedRegKey.h"
#include "registry/ByteArray.h"
#include "registry/DWordArray.h"
#include "registry/ObList.h"
#include "registry/RegistryFunc.h"
#include "registry/StringArray.h"
#include "registry/StringList.h"
#include "registry/WordArray.h"
#include "tests/registry/SampleObject.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shared parent of the keys of all tests and runs. It is relative to the fixture's root, so the
// same path serves the user and the machine root.
const wchar_t kTestsParent[] = L"Software\\TavroUtilityTests";

// The process id separates test programs that run at the same time, the performance counter the
// tests within one process.
std::wstring RandomKeyName()
{
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return L"run" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(t.QuadPart);
}

// Raw registry access for setting up and checking, independent of the class under test.
struct RawKey {
    // Closes the key together with the RawKey. It stays invalid if the key could not be opened.
    CScopedRegKey h;
    // Opens but never creates. A failure is not reported here: KeyPresent looks at the handle, and
    // for other users the later registry calls fail.
    RawKey(HKEY root, const std::wstring& path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, access, &key) == ERROR_SUCCESS) h.Reset(key);
    }

    // Returns the stored bytes and, if asked, the type. A missing value and a value without bytes
    // both give an empty vector; use Has to tell them apart. The type is left alone if the value
    // is missing.
    std::vector<BYTE> Bytes(const wchar_t* name, DWORD* type = nullptr) const
    {
        DWORD size = 0, t = 0;
        // With no data buffer the registry only reports type and size. The buffer is then
        // allocated to that size and filled by a second query.
        if (RegQueryValueExW(h, name, nullptr, &t, nullptr, &size) != ERROR_SUCCESS) return {};
        std::vector<BYTE> b(size);
        RegQueryValueExW(h, name, nullptr, &t, b.data(), &size);
        if (type) *type = t;
        return b;
    }
    // Asks for neither type nor data, so a value of zero bytes counts as present.
    bool Has(const wchar_t* name) const
    {
        return RegQueryValueExW(h, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    // The size is in bytes and must include the terminator if one is wanted: L"x" needs 4. A
    // failed ASSERT leaves only this function, and the calling test goes on.
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    // Gives 0 if the query fails, the same as for a key without values.
    DWORD ValueCount() const
    {
        DWORD n = 0;
        RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr,
                         nullptr);
        return n;
    }
};

// Tests for the key by opening it with read rights only. The handle is closed again on return, so
// it cannot get in the way of a later deletion.
bool KeyPresent(HKEY root, const std::wstring& path)
{
    RawKey k(root, path, KEY_READ);
    return k.h.IsValid();
}

// Gives each test a fresh key under m_root and removes it afterwards. The root is a constructor
// argument so that a derived fixture can run the same setup elsewhere; it has to be fixed by then
// because SetUp already uses it.
class RegistryFuncTest : public ::testing::Test {
protected:
    HKEY Root() const { return m_root; }
    explicit RegistryFuncTest(HKEY root = HKEY_CURRENT_USER) : m_root(root) {}

    void SetUp() override
    {
        m_path = std::wstring(kTestsParent) + L"\\" + RandomKeyName();
        // Closed at the end of SetUp; the key itself remains. Creating the key also creates the
        // shared parent if it is not there. If this fails, the ASSERT keeps the test body from
        // running.
        CScopedRegKey h;
        ASSERT_EQ(RegCreateKeyExW(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.Receive(), nullptr),
                  ERROR_SUCCESS);
    }

    void TearDown() override
    {
        // The result is ignored because a test may have deleted its key already, as the machine
        // test does. The tree has to go before the parent, which cannot be deleted while it has
        // subkeys.
        RegDeleteTreeW(m_root, m_path.c_str());
        RegDeleteKeyW(m_root, kTestsParent); // only succeeds once no other run uses it
    }

    // An object opened on the test key.
    std::unique_ptr<CRegistryFunc> Open(BOOL readOnly = FALSE)
    {
        auto reg = std::make_unique<CRegistryFunc>(m_root, readOnly);
        // ASSERT cannot be used in a function that returns a value. If opening fails, the test is
        // marked failed but still gets the object, without a key.
        EXPECT_TRUE(reg->OpenKey(m_path.c_str()));
        return reg;
    }

    HKEY m_root;
    // Path below m_root without a backslash at the end, so tests append L"\\Sub" to it.
    std::wstring m_path;
};

// The same fixture under HKEY_LOCAL_MACHINE, which needs write access there.
class RegistryFuncMachineTest : public RegistryFuncTest {
protected:
    RegistryFuncMachineTest() : RegistryFuncTest(HKEY_LOCAL_MACHINE) {}
};

} // namespace

TEST_F(RegistryFuncTest, CreatedByClassNameHasNoKeyAndIsWritable)
{
    std::unique_ptr<CObject> o = CRuntimeClass::CreateObject("CRegistryFunc");
    auto* reg = dynamic_cast<CRegistryFunc*>(o.get());
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->m_hKey.Get(), nullptr);
    EXPECT_FALSE(reg->m_bReadOnly);
    EXPECT_EQ(reg->GetRuntimeClass(), &CRegistryFunc::classInfo);
    EXPECT_STREQ(reg->GetRuntimeClass()->m_lpszClassName, "CRegistryFunc");
    // Without a key every registry call fails.
    std::wstring text = L"x";
    // The text held "x" before, so this shows that a failed read empties the output instead of
    // leaving the old content.
    EXPECT_FALSE(reg->ReadString(L"Language", text));
    EXPECT_TRUE(text.empty());
}

TEST_F(RegistryFuncTest, ReadOnlyModeRefusesEveryWriteWithoutTouchingTheRegistry)
{
    {
        RawKey raw(Root(), m_path);
        const DWORD one = 1;
        raw.Set(L"Existing", REG_DWORD, &one, sizeof one);
        CScopedRegKey sub;
        ASSERT_EQ(RegCreateKeyExW(raw.h, L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.Receive(), nullptr),
                  ERROR_SUCCESS);
    }
    auto reg = Open(TRUE);
    // Marker values that no call here would produce. They must still be there after all refused
    // writes.
    reg->m_lResult = 12345;
    reg->m_dwType = 77;
    reg->m_dwSize = 88;

    CSampleObject object(L"o", 1);
    CObList list;
    CByteArray bytes;
    bytes.Add(1);
    CDWordArray dwords;
    CStringArray strings;
    CStringList stringList;
    CWordArray words;
    words.Add(2);
    const BYTE raw[2] = {1, 2};
    const POINT pt{1, 2};
    const RECT rc{1, 2, 3, 4};

    EXPECT_FALSE(reg->CreateKey(L"New"));
    // DeleteKeyTree takes a path from the root passed with it, not from the opened key, hence the
    // full path.
    EXPECT_FALSE(reg->DeleteKeyTree((m_path + L"\\Sub").c_str(), Root()));
    EXPECT_FALSE(reg->WriteObjectPtr(L"v10", &object));
    EXPECT_FALSE(reg->WriteSerialized(L"v11", object));
    EXPECT_FALSE(reg->WriteSerialized(L"v12", list));
    EXPECT_FALSE(reg->WriteBinary(L"v13", raw, sizeof raw));
    EXPECT_FALSE(reg->WritePoint(L"v14", pt));
    EXPECT_FALSE(reg->WriteRect(L"v15", rc));
    EXPECT_FALSE(reg->WriteWordArray(L"v16", words));
    EXPECT_FALSE(reg->WriteSerialized(L"v17", bytes));
    EXPECT_FALSE(reg->WriteSerialized(L"v18", dwords));
    EXPECT_FALSE(reg->WriteSerialized(L"v19", strings));
    EXPECT_FALSE(reg->WriteSerialized(L"v20", stringList));
    EXPECT_FALSE(reg->WriteString(L"v21", L"text"));
    EXPECT_FALSE(reg->WriteDouble(L"v22", 1.5));
    // A plain number picks the int overload and the cast on the next line the DWORD overload. Both
    // have to refuse.
    EXPECT_FALSE(reg->WriteDword(L"v23", 5));
    EXPECT_FALSE(reg->WriteDword(L"v24", DWORD(5)));
    // Refusals record nothing.
    EXPECT_EQ(reg->m_lResult, 12345);
    EXPECT_EQ(reg->m_dwType, 77u);
    EXPECT_EQ(reg->m_dwSize, 88u);

    RawKey check(Root(), m_path);
    // The one value is "Existing" from the setup, so none of the names v10 to v24 was written.
    EXPECT_EQ(check.ValueCount(), 1u);
    EXPECT_TRUE(KeyPresent(Root(), m_path + L"\\Sub"));
    EXPECT_FALSE(KeyPresent(Root(), m_path + L"\\New"));
}

TEST_F(RegistryFuncTest, ReadOnlyDeleteValueIsAttemptedAndFailsForLackOfRights)
{
    {
        RawKey raw(Root(), m_path);
        // One character and the terminator, two bytes each: 4.
        raw.Set(L"Keep", REG_SZ, L"x", 4);
    }
    auto reg = Open(TRUE);
    // Unlike the writes, a delete is not stopped by the read-only mode itself. It reaches the
    // registry, which refuses it because the handle was opened without the right to set values,
    // and that result is recorded.
    EXPECT_FALSE(reg->DeleteValue(L"Keep"));
    EXPECT_EQ(reg->m_lResult, ERROR_ACCESS_DENIED);
    RawKey check(Root(), m_path);
    EXPECT_TRUE(check.Has(L"Keep"));

    // With full rights the same delete goes through.
    auto writer = Open(FALSE);
    EXPECT_TRUE(writer->DeleteValue(L"Keep"));
    // The older raw handle sees the change made through the other handle, so it need not be
    // reopened.
    EXPECT_FALSE(check.Has(L"Keep"));
}

TEST_F(RegistryFuncTest, ReadOnlyModeStillReads)
{
    {
        RawKey raw(Root(), m_path);
        // 16 bytes are the seven letters and the terminator.
        raw.Set(L"Language", REG_SZ, L"English", 16);
    }
    auto reg = Open(TRUE);
    std::wstring text;
    EXPECT_TRUE(reg->ReadString(L"Language", text));
    EXPECT_EQ(text, L"English");
}

// Open rights given at construction replace the mode's: the key handle carries exactly them,
// so a call that needs another right fails with the registry's access error.
TEST_F(RegistryFuncTest, OpenRightsGivenAtConstructionAreTheOnlyRightsOfTheOpenedKey)
{
    {
        RawKey raw(Root(), m_path);
        raw.Set(L"Language", REG_SZ, L"English", 16);
    }
    // Mode and rights are two separate barriers: the mode refuses writes before the registry is
    // asked, and the rights decide what the registry allows. An access of 0 means that the mode's
    // own rights apply. The last case has the right to write and is still refused by the mode.
    struct Case {
        const char* what;
        BOOL readOnly;
        REGSAM access;
        bool reads;
        bool writes;
    } cases[] = {
        {"query only", TRUE, KEY_QUERY_VALUE, true, false},
        {"set only", FALSE, KEY_SET_VALUE, false, true},
        {"query and set", FALSE, KEY_QUERY_VALUE | KEY_SET_VALUE, true, true},
        {"0 keeps the mode's full rights", FALSE, 0, true, true},
        {"read-only still refuses writes", TRUE, KEY_QUERY_VALUE | KEY_SET_VALUE, true, false},
    };
    for (const Case& c : cases) {
        CRegistryFunc reg(Root(), c.readOnly, c.access);
        ASSERT_TRUE(reg.OpenKey(m_path.c_str())) << c.what;
        // Expected even with the set-only handle, so finding the key must not depend on the right
        // to query values.
        EXPECT_TRUE(reg.KeyExists(L"")) << c.what;
        std::wstring text;
        EXPECT_EQ(reg.ReadString(L"Language", text) != FALSE, c.reads) << c.what;
        // Without the query right the read fails and leaves the text empty.
        EXPECT_EQ(text, c.reads ? L"English" : L"") << c.what;
        EXPECT_EQ(reg.WriteString(L"Other", L"x") != FALSE, c.writes) << c.what;
        // A refusal by the mode records nothing, so the access error can be expected only where
        // the registry itself refused.
        if (!c.writes && !c.readOnly) {
            EXPECT_EQ(reg.m_lResult, ERROR_ACCESS_DENIED) << c.what;
        }
        RawKey check(Root(), m_path);
        EXPECT_EQ(check.Has(L"Other"), c.writes) << c.what;
        // The next case must start without this value, or its check would find the leftover. If
        // nothing was written, the delete fails and that does not matter.
        RegDeleteValueW(check.h, L"Other");
    }
    // Without a write right nothing of a key's own can be changed either.
    CRegistryFunc reader(Root(), FALSE, KEY_QUERY_VALUE);
    ASSERT_TRUE(reader.OpenKey(m_path.c_str()));
    // Deleting a value needs the same right as setting one, and this handle only has the right to
    // query.
    EXPECT_FALSE(reader.DeleteValue(L"Language"));
    EXPECT_EQ(reader.m_lResult, ERROR_ACCESS_DENIED);
}

TEST_F(RegistryFuncTest, TrailingBackslashOpensTheSameKeyAndIsKeptInStrKey)
{
    {
        RawKey raw(Root(), m_path);
        // Four letters and the terminator make 10 bytes.
        raw.Set(L"Marker", REG_SZ, L"here", 10);
    }
    const std::wstring withSlash = m_path + L"\\";
    CRegistryFunc reg(Root(), TRUE);
    ASSERT_TRUE(reg.OpenKey(withSlash.c_str()));
    // The path is kept exactly as passed, while the opened key is the one without the backslash,
    // as reading Marker below shows.
    EXPECT_EQ(reg.m_strKey, withSlash);
    EXPECT_EQ(reg.m_lResult, ERROR_SUCCESS);
    EXPECT_EQ(reg.m_dwType, 0u);
    EXPECT_EQ(reg.m_dwSize, 0u);
    std::wstring text;
    EXPECT_TRUE(reg.ReadString(L"Marker", text));
    EXPECT_EQ(text, L"here");

    // An object without an opened key, so KeyExists looks the path up from the root. With a key
    // open, the path is relative to that key.
    CRegistryFunc probe(Root(), TRUE);
    EXPECT_TRUE(probe.KeyExists(withSlash.c_str()));
    EXPECT_TRUE(probe.KeyExists(m_path.c_str()));
}

TEST_F(RegistryFuncTest, FailedOpenKeepsTheCurrentKeyAndRecordsTheResult)
{
    CRegistryFunc reg(Root(), TRUE);
    ASSERT_TRUE(reg.OpenKey(m_path.c_str()));
    // Only a copy of the handle value for comparison; reg still owns and closes the handle.
    const HKEY opened = reg.m_hKey;
    EXPECT_FALSE(reg.OpenKey(L"NoSuchKey\\"));
    EXPECT_EQ(reg.m_lResult, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.m_hKey.Get(), opened);
    // The path of the failed attempt is recorded although the handle still belongs to the earlier
    // key. After a failure m_strKey therefore does not name the open key.
    EXPECT_EQ(reg.m_strKey, L"NoSuchKey\\");
    reg.CloseKey();
    EXPECT_EQ(reg.m_hKey.Get(), nullptr);
    reg.CloseKey(); // twice is harmless
}

TEST_F(RegistryFuncTest, CreateKeyMovesDownAndKeyExistsSeesIt)
{
    auto reg = Open();
    // Looking for a key does not create it, and a missing one is recorded as file not found.
    EXPECT_FALSE(reg->KeyExists(L"A\\B"));
    EXPECT_EQ(reg->m_lResult, ERROR_FILE_NOT_FOUND);
    // Creates both levels in one call and makes B the current key, so the next write lands in A\B
    // and not in the test key.
    ASSERT_TRUE(reg->CreateKey(L"A\\B\\"));
    EXPECT_TRUE(reg->WriteString(L"Inside", L"b"));
    EXPECT_TRUE(KeyPresent(Root(), m_path + L"\\A\\B"));
    RawKey b(Root(), m_path + L"\\A\\B");
    EXPECT_TRUE(b.Has(L"Inside"));
}

TEST_F(RegistryFuncTest, ReadStringOfMissingAndEmptyValues)
{
    {
        RawKey raw(Root(), m_path);
        // Two ways to store an empty string: here only the terminator, 2 bytes, and below no bytes
        // at all. Both must read as success with an empty text, unlike a missing value.
        raw.Set(L"EmptyWithTerminator", REG_SZ, L"", 2);
        raw.Set(L"EmptyNoBytes", REG_SZ, nullptr, 0);
        // Three characters in 6 bytes without a terminator and with a type that is not a string.
        // The length must come from the stored size, since nothing in the data marks the end.
        raw.Set(L"NoTerminator", REG_BINARY, L"abc", 6);
    }
    auto reg = Open(TRUE);
    std::wstring text = L"old";
    EXPECT_FALSE(reg->ReadString(L"Missing", text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reg->m_lResult, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg->m_dwSize, 0u);

    text = L"old";
    EXPECT_TRUE(reg->ReadString(L"EmptyWithTerminator", text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(reg->m_dwSize, 2u);

    text = L"old";
    EXPECT_TRUE(reg->ReadString(L"EmptyNoBytes", text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reg->m_dwSize, 0u);

    // The type is recorded but does not decide the result: binary data is read as text too.
    EXPECT_TRUE(reg->ReadString(L"NoTerminator", text));
    EXPECT_EQ(text, L"abc");
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_BINARY));
}

TEST_F(RegistryFuncTest, WriteStringStoresTheTerminatorAndRecordsCharacters)
{
    auto reg = Open();
    ASSERT_TRUE(reg->WriteString(L"Language", L"Korean"));
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_SZ));
    // After a write m_dwSize counts characters with the terminator, 6 + 1 = 7. After the read
    // below it counts bytes, 14.
    EXPECT_EQ(reg->m_dwSize, 7u);
    DWORD type = 0;
    RawKey raw(Root(), m_path);
    const std::vector<BYTE> b = raw.Bytes(L"Language", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    ASSERT_EQ(b.size(), 14u);
    // Built from the pointer alone, so this relies on the terminator being stored with the text.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(b.data())), L"Korean");
    std::wstring text;
    EXPECT_TRUE(reg->ReadString(L"Language", text));
    EXPECT_EQ(text, L"Korean");
    EXPECT_EQ(reg->m_dwSize, 14u);
}

TEST_F(RegistryFuncTest, PointRoundTripsThrough22BytesOfFiveLittleEndianDwords)
{
    auto reg = Open();
    ASSERT_TRUE(reg->WritePoint(L"Pos", POINT{-3, 70000}));
    // The recorded 2 is not the registry type: the value is stored as REG_BINARY, as the raw check
    // below shows.
    EXPECT_EQ(reg->m_dwType, 2u);
    EXPECT_EQ(reg->m_dwSize, 22u);

    DWORD type = 0;
    RawKey raw(Root(), m_path);
    // The 16-bit count 5, then x = -3 as FD FF FF FF and y = 70000 = 0x11170 as 70 11 01 00, then
    // three zero elements: 2 + 5 * 4 = 22 bytes.
    const std::vector<BYTE> expected = {5, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0, 0,
                                        0, 0, 0,    0,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(raw.Bytes(L"Pos", &type), expected);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    POINT pt{0, 0};
    EXPECT_TRUE(reg->ReadPoint(L"Pos", pt));
    EXPECT_EQ(pt.x, -3);
    EXPECT_EQ(pt.y, 70000);
    EXPECT_EQ(reg->m_dwType, 2u);
    // The read records 8, where the write recorded the 22 stored bytes.
    EXPECT_EQ(reg->m_dwSize, 8u);
}

TEST_F(RegistryFuncTest, ReadPointOfAnotherTypeLeavesThePointAndSucceeds)
{
    auto reg = Open();
    ASSERT_TRUE(reg->WriteString(L"Pos", L"not a point"));
    POINT pt{11, 12};
    // TRUE does not mean that a point was read. For a value of another type the call succeeds and
    // leaves the point as it was, so callers should fill in a default first. Only the missing
    // value below fails.
    EXPECT_TRUE(reg->ReadPoint(L"Pos", pt));
    EXPECT_EQ(pt.x, 11);
    EXPECT_EQ(pt.y, 12);
    EXPECT_FALSE(reg->ReadPoint(L"Missing", pt));
}

TEST_F(RegistryFuncTest, DeleteKeyTreeRemovesANestedTree)
{
    // Creating the deepest path creates the levels above it as well, so this gives several
    // branches of different depth. Each named key also gets a value.
    for (const wchar_t* sub : {L"\\T\\A\\A1\\A11", L"\\T\\A\\A2", L"\\T\\B", L"\\T\\C\\C1"}) {
        CScopedRegKey h;
        ASSERT_EQ(RegCreateKeyExW(Root(), (m_path + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.Receive(),
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(h, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    }
    CRegistryFunc reg(Root(), FALSE);
    // Works without an opened key and accepts a backslash at the end. The path counts from the
    // root given as second argument.
    EXPECT_TRUE(reg.DeleteKeyTree((m_path + L"\\T\\").c_str(), Root()));
    EXPECT_EQ(reg.m_lResult, ERROR_SUCCESS);
    EXPECT_FALSE(KeyPresent(Root(), m_path + L"\\T"));
    // Only T and what is below it may go; its parent has to stay.
    EXPECT_TRUE(KeyPresent(Root(), m_path));
    // A key that is not there cannot be opened: nothing to delete.
    EXPECT_FALSE(reg.DeleteKeyTree((m_path + L"\\T").c_str(), Root()));
}

TEST_F(RegistryFuncTest, EnumeratesValueAndKeyNamesAppending)
{
    auto reg = Open();
    CStringArray names;
    // The two calls differ on an empty key: without values EnumValueNames returns FALSE, while
    // without subkeys EnumKeyNames returns TRUE.
    EXPECT_FALSE(reg->EnumValueNames(names));
    EXPECT_TRUE(reg->EnumKeyNames(names));
    EXPECT_TRUE(names.IsEmpty());

    reg->WriteDword(L"One", 1);
    reg->WriteDword(L"Two", 2);
    names.Add(L"kept");
    EXPECT_TRUE(reg->EnumValueNames(names));
    std::vector<std::wstring> got(names.begin(), names.end());
    // The registry promises no order for the names, so they are sorted. The first entry is left
    // out to show that "kept" is still in front and the names were appended.
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<std::wstring>{L"kept", L"One", L"Two"}));

    // CreateKey moves reg into Child1, so a second object is opened on the test key to list its
    // subkeys.
    ASSERT_TRUE(reg->CreateKey(L"Child1"));
    CRegistryFunc top(Root(), TRUE);
    ASSERT_TRUE(top.OpenKey(m_path.c_str()));
    CStringArray keys;
    EXPECT_TRUE(top.EnumKeyNames(keys));
    ASSERT_EQ(keys.GetSize(), 1u);
    EXPECT_EQ(keys[0], L"Child1");
}

TEST_F(RegistryFuncTest, ValueExistsAndDeleteValue)
{
    auto reg = Open();
    EXPECT_FALSE(reg->ValueExists(L"V"));
    EXPECT_EQ(reg->m_lResult, ERROR_FILE_NOT_FOUND);
    reg->WriteDword(L"V", 3);
    EXPECT_TRUE(reg->ValueExists(L"V"));
    // The value is a REG_DWORD, but ValueExists does not report its type.
    EXPECT_EQ(reg->m_dwType, 0u);
    EXPECT_TRUE(reg->DeleteValue(L"V"));
    EXPECT_FALSE(reg->ValueExists(L"V"));
    // Deleting a value that is already gone is a failure, not a silent success.
    EXPECT_FALSE(reg->DeleteValue(L"V"));
}

TEST_F(RegistryFuncTest, DwordAndDoubleRoundTrip)
{
    auto reg = Open();
    // A marker that shows whether a call records its result.
    reg->m_lResult = 99;
    ASSERT_TRUE(reg->WriteDword(L"Signed", -5));
    EXPECT_EQ(reg->m_lResult, 99); // the int form does not record
    // The cast picks the DWORD overload, which records result, type and size.
    ASSERT_TRUE(reg->WriteDword(L"Unsigned", DWORD(0xFEDCBA98)));
    EXPECT_EQ(reg->m_lResult, ERROR_SUCCESS);
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(reg->m_dwSize, 4u);
    reg->m_dwType = 0;
    // The fraction .5625 is 9/16, so the number is exact in binary and can be compared with ==
    // after reading.
    ASSERT_TRUE(reg->WriteDouble(L"Double", -1234.5625));
    EXPECT_EQ(reg->m_dwType, 0u); // does not record

    int i = 0;
    DWORD u = 0;
    double d = 0;
    EXPECT_TRUE(reg->ReadDword(L"Signed", i));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(reg->ReadDword(L"Unsigned", u));
    EXPECT_EQ(u, 0xFEDCBA98u);
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_DWORD));
    EXPECT_TRUE(reg->ReadDouble(L"Double", d));
    EXPECT_EQ(d, -1234.5625);
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(reg->m_dwSize, 8u);

    // Values of the wrong size are not taken as numbers.
    d = 7;
    // A stored DWORD has 4 bytes and a double needs 8. The read fails and the variable keeps its
    // old 7.
    EXPECT_FALSE(reg->ReadDouble(L"Signed", d));
    EXPECT_EQ(d, 7);
    // 8 bytes do not fit into a DWORD. The registry reports more data, and the value is not cut
    // down to its first half.
    EXPECT_FALSE(reg->ReadDword(L"Double", u));
    EXPECT_EQ(reg->m_lResult, ERROR_MORE_DATA);
    EXPECT_FALSE(reg->ReadDword(L"Missing", u));
    EXPECT_EQ(reg->m_lResult, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryFuncTest, BinaryRoundTripAndEmptyValue)
{
    auto reg = Open();
    const BYTE data[5] = {0, 1, 2, 0xFE, 0xFF};
    ASSERT_TRUE(reg->WriteBinary(L"Bin", data, sizeof data));
    EXPECT_EQ(reg->m_dwType, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(reg->m_dwSize, 5u);
    // Filled beforehand to show that a read replaces the content instead of appending to it.
    std::vector<BYTE> back = {9};
    EXPECT_TRUE(reg->ReadBinary(L"Bin", back));
    EXPECT_EQ(back, std::vector<BYTE>(data, data + 5));
    EXPECT_EQ(reg->m_dwSize, 5u);

    // A null pointer is accepted with length 0 and creates a value without bytes. Reading it
    // succeeds with an empty vector; a missing value gives the same vector but returns FALSE.
    ASSERT_TRUE(reg->WriteBinary(L"Empty", nullptr, 0));
    EXPECT_TRUE(reg->ReadBinary(L"Empty", back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(reg->ReadBinary(L"Missing", back));
    EXPECT_TRUE(back.empty());
}

TEST_F(RegistryFuncTest, RectRoundTripsThrough16Bytes)
{
    auto reg = Open();
    ASSERT_TRUE(reg->WriteRect(L"Rect", RECT{-1, 2, 300, 40000}));
    EXPECT_EQ(reg->m_dwSize, 16u);
    RawKey raw(Root(), m_path);
    // Four 32-bit numbers with no count in front, unlike a point. 300 = 0x12C is stored as 2C 01
    // 00 00 and 40000 = 0x9C40 as 40 9C 00 00.
    const std::vector<BYTE> expected = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x2C, 1, 0, 0, 0x40, 0x9C, 0, 0};
    EXPECT_EQ(raw.Bytes(L"Rect"), expected);
    RECT rc{};
    EXPECT_TRUE(reg->ReadRect(L"Rect", rc));
    EXPECT_EQ(rc.left, -1);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 40000);
}

TEST_F(RegistryFuncTest, WordArrayRoundTripsWithA32BitCount)
{
    auto reg = Open();
    CWordArray words;
    words.Add(0x0102);
    words.Add(0xFFFF);
    words.Add(0);
    ASSERT_TRUE(reg->WriteWordArray(L"Words", words));
    RawKey raw(Root(), m_path);
    // The count takes 4 bytes here, not the 2 that a serialised collection uses: 4 + 3 * 2 = 10.
    // The two forms therefore cannot be read in place of each other.
    EXPECT_EQ(raw.Bytes(L"Words"), (std::vector<BYTE>{3, 0, 0, 0, 2, 1, 0xFF, 0xFF, 0, 0}));
    CWordArray back;
    // Must be gone after the read, which replaces the elements.
    back.Add(77);
    EXPECT_TRUE(reg->ReadWordArray(L"Words", back));
    EXPECT_EQ(back.Items(), words.Items());
}

TEST_F(RegistryFuncTest, CollectionsRoundTrip)
{
    auto reg = Open();
    CByteArray bytes;
    bytes.Add(1);
    bytes.Add(200);
    CDWordArray dwords;
    dwords.Add(0xDEADBEEF);
    CStringArray strings;
    strings.Add(L"순차전원공급기");
    strings.Add(L"");
    CStringList list;
    list.AddTail(L"x");
    // One write function takes any of the collections, while each has its own read function. The
    // value does not say which collection it holds, so reader and writer must agree on it.
    ASSERT_TRUE(reg->WriteSerialized(L"Bytes", bytes));
    ASSERT_TRUE(reg->WriteSerialized(L"Dwords", dwords));
    ASSERT_TRUE(reg->WriteSerialized(L"Strings", strings));
    ASSERT_TRUE(reg->WriteSerialized(L"List", list));

    CByteArray bytes2;
    // Old content, here and in strings2, must not survive the read.
    bytes2.Add(9);
    CDWordArray dwords2;
    CStringArray strings2;
    strings2.Add(L"old");
    CStringList list2;
    EXPECT_TRUE(reg->ReadByteArray(L"Bytes", bytes2));
    EXPECT_TRUE(reg->ReadDwordArray(L"Dwords", dwords2));
    EXPECT_TRUE(reg->ReadStringArray(L"Strings", strings2));
    EXPECT_TRUE(reg->ReadStringList(L"List", list2));
    EXPECT_EQ(bytes2.Items(), bytes.Items());
    EXPECT_EQ(dwords2.Items(), dwords.Items());
    EXPECT_EQ(strings2.Items(), strings.Items());
    EXPECT_EQ(list2.Items(), list.Items());
}

TEST_F(RegistryFuncTest, ObjectWithClassInformationRoundTripsAndIsCreatedByName)
{
    auto reg = Open();
    CSampleObject root(L"root", 12);
    root.m_children.AddTail(std::make_unique<CSampleObject>(L"child", 13));
    ASSERT_TRUE(reg->WriteObjectPtr(L"Object", &root));

    RawKey raw(Root(), m_path);
    const std::vector<BYTE> b = raw.Bytes(L"Object");
    // The name starts after three 16-bit fields, the tag, the schema and the name length, so at
    // byte 6. It is 13 letters long.
    const std::string head(b.begin() + 6, b.begin() + 6 + 13);
    EXPECT_EQ(head, "CSampleObject"); // the class name is stored with the object

    std::unique_ptr<CObject> read;
    ASSERT_TRUE(reg->ReadObjectPtr(L"Object", read));
    auto* back = dynamic_cast<CSampleObject*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_strName, L"root");
    EXPECT_EQ(back->m_nNumber, 12);
    ASSERT_EQ(back->m_children.GetCount(), 1u);
    EXPECT_EQ(dynamic_cast<CSampleObject*>(back->m_children.GetAt(0))->m_strName, L"child");

    // The same object serialised without class information reads into an existing one.
    ASSERT_TRUE(reg->WriteSerialized(L"Plain", root));
    CSampleObject into;
    EXPECT_TRUE(reg->ReadSerialized(L"Plain", into));
    EXPECT_EQ(into.m_nNumber, 12);

    CObList list;
    list.AddTail(std::make_unique<CSampleObject>(L"a", 1));
    // Objects of different classes can share a list, because each entry carries its class
    // information.
    list.AddTail(std::make_unique<CStringArray>());
    ASSERT_TRUE(reg->WriteSerialized(L"List", list));
    CObList list2;
    list2.AddTail(std::make_unique<CSampleObject>(L"old", 0));
    EXPECT_TRUE(reg->ReadObList(L"List", list2));
    // 2 and not 3: the old entry was removed before the stored ones were added.
    ASSERT_EQ(list2.GetCount(), 2u);
    EXPECT_TRUE(list2.GetAt(0)->IsKindOf(&CSampleObject::classInfo));
    EXPECT_TRUE(list2.GetAt(1)->IsKindOf(&CStringArray::classInfo));
}

TEST_F(RegistryFuncTest, ObjectWithoutStoredFormIsNotWritten)
{
    auto reg = Open();
    CRegistryFunc other;
    // CRegistryFunc is itself a CObject but cannot be stored. The failure has to come before the
    // registry is written, so that no partial value remains under the name.
    EXPECT_FALSE(reg->WriteObjectPtr(L"Object", &other));
    RawKey raw(Root(), m_path);
    EXPECT_FALSE(raw.Has(L"Object"));
}

TEST_F(RegistryFuncTest, TruncatedOrCorruptSerialisedValuesFailCleanly)
{
    auto reg = Open();
    CSampleObject root(L"root", 12);
    root.m_children.AddTail(std::make_unique<CSampleObject>(L"child", 13));
    ASSERT_TRUE(reg->WriteObjectPtr(L"Object", &root));
    RawKey raw(Root(), m_path);
    const std::vector<BYTE> whole = raw.Bytes(L"Object");

    // Every shorter length is tried, from no bytes up to one byte short of the whole. All use the
    // same value name, each overwriting the one before.
    for (size_t n = 0; n < whole.size(); ++n) {
        raw.Set(L"Cut", REG_BINARY, whole.data(), static_cast<DWORD>(n));
        // Starts as an object, so the null below shows that a failed read clears the pointer
        // instead of keeping the old object.
        std::unique_ptr<CObject> read = std::make_unique<CSampleObject>();
        EXPECT_FALSE(reg->ReadObjectPtr(L"Cut", read)) << "length " << n;
        EXPECT_EQ(read, nullptr);
    }

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // Each entry breaks one rule. 15 bytes are one short of a rectangle. The third is a valid
    // array with one element, too few for a point. The next announces 5 elements and holds 2. The
    // word count is 0x7FFFFFFF with a single word behind it, and the string count is 0xFFFFFFFF
    // after the escape. In the string entry a length of 9 is followed by one character.
    const Case cases[] = {
        {"empty", {}},
        {"short rect", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"point with one element", {1, 0, 5, 0, 0, 0}},
        {"point count past the data", {5, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"word count past the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0}},
        {"string count past the data", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"string longer than the data", {1, 0, 9, 0, 'a', 0}},
        {"unknown class", {0xFF, 0xFF, 1, 0, 3, 0, 'C', 'Q', 'Z'}},
    };
    for (const Case& c : cases) {
        raw.Set(L"Bad", REG_BINARY, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        RECT rc{1, 1, 1, 1};
        POINT pt{1, 1};
        CWordArray words;
        CStringArray strings;
        CStringList list;
        CDWordArray dwords;
        CObList objects;
        std::unique_ptr<CObject> object;
        // A rectangle can only be read from at least 16 bytes, so failure is expected below that
        // size.
        if (c.bytes.size() < 16) {
            EXPECT_FALSE(reg->ReadRect(L"Bad", rc)) << c.what;
        }
        // A failed read must leave the caller's rectangle and point as they were; both were filled
        // with 1.
        EXPECT_EQ(rc.left, 1) << c.what;
        // 22 bytes is the stored size of a point, so any other size must be refused.
        if (c.bytes.size() != 22) {
            EXPECT_FALSE(reg->ReadPoint(L"Bad", pt)) << c.what;
        }
        EXPECT_EQ(pt.x, 1) << c.what;
        // The size is tested first because an empty entry has no first byte to look at. A leading
        // zero byte could belong to a count of 0, which would be valid.
        if (c.bytes.size() < 4 || c.bytes[0] != 0) {
            EXPECT_FALSE(reg->ReadWordArray(L"Bad", words)) << c.what;
        }
        EXPECT_TRUE(words.IsEmpty());
        EXPECT_FALSE(reg->ReadObjectPtr(L"Bad", object)) << c.what;
        // The rest either read something that fits or fail; none reads past the value.
        reg->ReadStringArray(L"Bad", strings);
        reg->ReadStringList(L"Bad", list);
        reg->ReadDwordArray(L"Bad", dwords);
        reg->ReadObList(L"Bad", objects);
    }
    // A failed collection read leaves the collection empty.
    raw.Set(L"Bad", REG_BINARY, "\x03\x00\x01\x00", 4);
    // The four bytes announce 3 strings and then a first string of one character that is not
    // there. Neither the old entry nor a partly read one may remain.
    CStringArray strings;
    strings.Add(L"old");
    EXPECT_FALSE(reg->ReadStringArray(L"Bad", strings));
    EXPECT_TRUE(strings.IsEmpty());
}

// Writing, reading and deleting use separate objects, so the reader can only get the text from the
// registry.
TEST_F(RegistryFuncMachineTest, WorksUnderTheProgramsRootKey)
{
    CRegistryFunc writer(HKEY_LOCAL_MACHINE, FALSE);
    ASSERT_TRUE(writer.OpenKey(m_path.c_str()));
    ASSERT_TRUE(writer.WriteString(L"Language", L"English"));
    writer.FlushKey();
    // Closed before the reader opens the same path with its own handle.
    writer.CloseKey();

    CRegistryFunc reader(HKEY_LOCAL_MACHINE, TRUE);
    ASSERT_TRUE(reader.OpenKey(m_path.c_str()));
    std::wstring text;
    EXPECT_TRUE(reader.ReadString(L"Language", text));
    EXPECT_EQ(text, L"English");
    // The read-only mode refuses writes under this root as well.
    EXPECT_FALSE(reader.WriteString(L"Language", L"Korean"));
    reader.CloseKey();

    CRegistryFunc cleaner(HKEY_LOCAL_MACHINE, FALSE);
    // Needs no OpenKey first, since the path counts from the given root. TearDown then finds
    // nothing left to delete and ignores that.
    EXPECT_TRUE(cleaner.DeleteKeyTree(m_path.c_str(), HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, m_path));
}

// An empty path (or one backslash) opens the key itself; on a predefined root the system
// hands back the root's own value, which stays the system's: the object keeps it borrowed and
// neither its CloseKey nor its end gives the root back.
TEST_F(RegistryFuncMachineTest, OpenKeyOfAnEmptyPathKeepsThePredefinedRootOpen)
{
    for (const wchar_t* path : {L"", L"\\"}) {
        SCOPED_TRACE(path);
        {
            CRegistryFunc reg(HKEY_LOCAL_MACHINE, TRUE);
            ASSERT_TRUE(reg.OpenKey(path));
            ASSERT_EQ(reg.m_hKey.Get(), HKEY_LOCAL_MACHINE);
            EXPECT_TRUE(reg.m_hKey.IsBorrowed()) << "the object took HKEY_LOCAL_MACHINE as its own to close";
            reg.CloseKey();
        }
        EXPECT_TRUE(KeyPresent(HKEY_LOCAL_MACHINE, m_path));
    }
}
