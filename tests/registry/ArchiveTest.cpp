// The object, archive and memory-stream layer under the registry class: stored byte
// layouts, class information, and the refusal of truncated or corrupt data.
#include "registry/Archive.h"
#include "registry/ByteArray.h"
#include "registry/DWordArray.h"
#include "registry/MemoryStream.h"
#include "registry/ObList.h"
#include "registry/StringArray.h"
#include "registry/StringList.h"
#include "registry/WordArray.h"
#include "tests/registry/SampleObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs f against a storing archive over an empty stream and returns the bytes that reached the
// stream. An exception thrown by f passes through to the caller, which the test for a class
// without stored form relies on.
template <typename F> Bytes Store(F&& f)
{
    CMemoryStream stream;
    {
        CArchive ar(stream, CArchive::store);
        f(ar);
        // The archive buffers, so its tail must reach the stream before ToBytes copies it. The
        // inner scope also ends the archive before that copy.
        ar.Close();
    }
    return stream.ToBytes();
}

// Counterpart of Store: f reads from a loading archive over the given bytes. Leftover bytes raise
// no error here, so a test that cares asks BytesLeft inside f. Exceptions go to the caller.
template <typename F> void Load(const Bytes& bytes, F&& f)
{
    CMemoryStream stream(bytes.data(), bytes.size());
    CArchive ar(stream, CArchive::load);
    f(ar);
}

// Reads one object with no expected class and turns the archive exception into its cause. If
// loading succeeds, the test is marked failed and generic is returned, so a comparison with any
// other cause fails as well.
CArchiveException::Cause LoadCause(const Bytes& bytes)
{
    try {
        Load(bytes, [](CArchive& ar) { ar.ReadObject(nullptr); });
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    ADD_FAILURE() << "loading succeeded";
    return CArchiveException::generic;
}

// Stores a root with two children, one object and one null pointer. The stream therefore holds a
// new class, a reference back to that class and a null tag, which gives the truncation test
// different places to cut.
Bytes SampleBytes()
{
    CSampleObject root(L"root", -7);
    root.m_children.AddTail(std::make_unique<CSampleObject>(L"child", 42));
    root.m_children.AddTail(nullptr);
    return Store([&](CArchive& ar) { ar.WriteObject(&root); });
}

} // namespace

TEST(MemoryStream, GrowsInStepsOf1024Bytes)
{
    CMemoryStream stream;
    EXPECT_EQ(stream.GetCapacity(), 0u);
    const uint8_t one = 1;
    stream.Write(&one, 1);
    EXPECT_EQ(stream.GetCapacity(), 1024u);
    std::vector<uint8_t> block(1024, 2);
    // 1 + 1024 = 1025 bytes is one more than the first block holds, so a second step of 1024 is
    // added.
    stream.Write(block.data(), block.size());
    EXPECT_EQ(stream.GetCapacity(), 2048u);
    EXPECT_EQ(stream.GetLength(), 1025u);
}

TEST(MemoryStream, ReadStopsAtTheEnd)
{
    const uint8_t data[3] = {1, 2, 3};
    CMemoryStream stream(data, sizeof data);
    uint8_t out[8] = {};
    // Asking for 8 bytes when 3 are left gives a short count, not an exception. At the end the
    // count is 0.
    EXPECT_EQ(stream.Read(out, sizeof out), 3u);
    EXPECT_EQ(stream.Read(out, sizeof out), 0u);
    EXPECT_EQ(out[2], 3);
}

TEST(Archive, StoresNumbersLittleEndian)
{
    // The casts pick the stored width of each number. -2 becomes FE FF FF FF, and 1.0 is the IEEE
    // double 0x3FF0000000000000, so its six zero bytes come first and F0 3F last: 1 + 2 + 4 + 4 +
    // 8 = 19 bytes.
    const Bytes b = Store(
        [](CArchive& ar) { ar << uint8_t(0xAB) << uint16_t(0x1234) << uint32_t(0x89ABCDEF) << int32_t(-2) << 1.0; });
    const Bytes expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF,
                            0xFF, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    EXPECT_EQ(b, expected);
}

TEST(Archive, BuffersUpTo4096BytesBeforeTheStreamSeesThem)
{
    CMemoryStream stream;
    CArchive ar(stream, CArchive::store);
    std::vector<uint8_t> data(5000, 7);
    ar.Write(data.data(), 4095);
    EXPECT_EQ(stream.GetLength(), 0u);
    // This byte fills the 4096-byte buffer, and the full block goes to the stream at once. The 904
    // bytes written next stay buffered until Close: 4096 + 904 = 5000.
    ar.Write(data.data(), 1);
    EXPECT_EQ(stream.GetLength(), 4096u);
    ar.Write(data.data(), 904);
    ar.Close();
    EXPECT_EQ(stream.GetLength(), 5000u);
}

TEST(Archive, DroppedStoringArchiveStillDeliversItsBytes)
{
    CMemoryStream stream;
    {
        CArchive ar(stream, CArchive::store);
        // Close is not called here, so the four bytes reach the stream when the archive is
        // destroyed at the end of the scope.
        ar << uint32_t(5);
    }
    EXPECT_EQ(stream.GetLength(), 4u);
}

TEST(Archive, CountsUse16BitsBelow0xFFFFAndAnEscapeAbove)
{
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFE); }), (Bytes{0xFE, 0xFF}));
    // 0xFFFF is itself the escape mark, so this count cannot be stored in 16 bits. It becomes FF
    // FF followed by the 32-bit value, six bytes in all.
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFF); }), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    uint32_t n = 0;
    // After the escape FF FF the four bytes 00 00 01 00 are read as a little-endian 0x00010000.
    Load(Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, [&](CArchive& ar) { n = ar.ReadCount(); });
    EXPECT_EQ(n, 0x10000u);
}

TEST(Archive, ReadingPastTheEndRaisesEndOfFile)
{
    try {
        // Four bytes are needed and three are there. A stream's Read would return a short count,
        // but the archive turns it into an exception.
        Load(Bytes{1, 2, 3}, [](CArchive& ar) {
            uint32_t v;
            ar >> v;
        });
        FAIL() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
}

TEST(SerialisedCollections, FiveDwordsTake22Bytes)
{
    CDWordArray a;
    for (uint32_t v : {10u, 0xFFFFFFF6u, 0u, 0u, 0u}) a.Add(v);
    const Bytes b = Store([&](CArchive& ar) { a.Serialize(ar); });
    // A 16-bit count of 5 and five 4-byte elements: 2 + 5 * 4 = 22.
    const Bytes expected = {5, 0, 10, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(b, expected);
}

TEST(SerialisedCollections, RoundTripKeepsEveryElement)
{
    CByteArray bytes;
    bytes.Add(0);
    bytes.Add(255);
    CWordArray words;
    words.Add(0xBEEF);
    CStringArray strings;
    strings.Add(L"");
    strings.Add(L"한국어 text");
    CStringList list;
    list.AddTail(L"a");
    list.AddTail(L"b");
    // The four collections follow one another in one archive with nothing between them, so loading
    // must use the same order as storing.
    const Bytes b = Store([&](CArchive& ar) {
        bytes.Serialize(ar);
        words.Serialize(ar);
        strings.Serialize(ar);
        list.Serialize(ar);
    });

    CByteArray bytes2;
    CWordArray words2;
    CStringArray strings2;
    CStringList list2;
    Load(b, [&](CArchive& ar) {
        bytes2.Serialize(ar);
        words2.Serialize(ar);
        strings2.Serialize(ar);
        list2.Serialize(ar);
        // Zero bytes left shows that the four loads together took exactly what the stores wrote.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    });
    EXPECT_EQ(bytes2.Items(), bytes.Items());
    EXPECT_EQ(words2.Items(), words.Items());
    EXPECT_EQ(strings2.Items(), strings.Items());
    EXPECT_EQ(list2.Items(), list.Items());
}

TEST(ObjectWithClassInformation, StartsWithTheNewClassTagSchemaAndName)
{
    CSampleObject o(L"", 0);
    const Bytes b = Store([&](CArchive& ar) { ar.WriteObject(&o); });
    const char name[] = "CSampleObject";
    // The tag 0xFFFF announces a new class. Then come the schema 3, the name length 13 as 16 bits,
    // and the name without a terminating zero.
    Bytes expected = {0xFF, 0xFF, 3, 0, static_cast<uint8_t>(std::strlen(name)), 0};
    expected.insert(expected.end(), name, name + std::strlen(name));
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0}); // empty name, 0, no children
    EXPECT_EQ(b, expected);
}

TEST(ObjectWithClassInformation, SecondObjectOfAClassRefersToItsIndex)
{
    CObList list;
    list.AddTail(std::make_unique<CSampleObject>(L"", 1));
    list.AddTail(std::make_unique<CSampleObject>(L"", 2));
    const Bytes b = Store([&](CArchive& ar) { list.Serialize(ar); });
    // count 2, first object (new class, index 1), second object starts with 0x8001
    const size_t first = 2 + 6 + std::strlen("CSampleObject") + 8;
    // Must be an ASSERT, because the next lines index into b.
    ASSERT_GT(b.size(), first + 2);
    EXPECT_EQ(b[first], 0x01);
    EXPECT_EQ(b[first + 1], 0x80);
}

TEST(ObjectWithClassInformation, RoundTripRecreatesTheObjectByItsClassName)
{
    std::unique_ptr<CObject> read;
    // ReadObject hands over ownership. The local pointer keeps the whole tree alive for the raw
    // pointers taken from it below.
    Load(SampleBytes(), [&](CArchive& ar) { read = ar.ReadObject(&CSampleObject::classInfo); });
    auto* root = dynamic_cast<CSampleObject*>(read.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_strName, L"root");
    EXPECT_EQ(root->m_nNumber, -7);
    ASSERT_EQ(root->m_children.GetCount(), 2u);
    auto* child = dynamic_cast<CSampleObject*>(root->m_children.GetAt(0));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_strName, L"child");
    EXPECT_EQ(child->m_nNumber, 42);
    // A null child keeps its place in the list, so the count of 2 above includes it.
    EXPECT_EQ(root->m_children.GetAt(1), nullptr);
}

TEST(ObjectWithClassInformation, NullPointerIsStoredAsATag)
{
    const Bytes b = Store([](CArchive& ar) { ar.WriteObject(nullptr); });
    EXPECT_EQ(b, (Bytes{0, 0}));
    // Starts as an object, so the final null can only have come from ReadObject.
    std::unique_ptr<CObject> read = std::make_unique<CSampleObject>();
    Load(b, [&](CArchive& ar) { read = ar.ReadObject(nullptr); });
    EXPECT_EQ(read, nullptr);
}

TEST(ObjectWithClassInformation, ClassWithoutStoredFormCannotBeWritten)
{
    CUnstorableObject o;
    try {
        Store([&](CArchive& ar) { ar.WriteObject(&o); });
        FAIL() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::badClass);
    }
}

TEST(ObjectWithClassInformation, EveryTruncationOfAStoredObjectIsRefused)
{
    const Bytes whole = SampleBytes();
    // Stops before the full length, since the whole data would load. The longest part lacks one
    // byte of the last child's two-byte null tag and must fail too.
    for (size_t n = 0; n < whole.size(); ++n) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(LoadCause(part), CArchiveException::endOfFile) << "length " << n;
    }
}

TEST(ObjectWithClassInformation, CorruptClassInformationIsRefusedWithItsCause)
{
    struct Case {
        const char* what;
        Bytes bytes;
        CArchiveException::Cause cause;
    };
    const Bytes name = {'C', 'S', 'a', 'm', 'p', 'l', 'e', 'O', 'b', 'j', 'e', 'c', 't'};
    // Completes a head of tag, schema and name length with the right class name and an empty body
    // of eight zero bytes, so that only the head can cause the refusal.
    auto withName = [&](Bytes head) {
        head.insert(head.end(), name.begin(), name.end());
        head.insert(head.end(), {0, 0, 0, 0, 0, 0, 0, 0});
        return head;
    };
    // A name length of 255 with no bytes after it gives badClass, not endOfFile, so the length is
    // judged before the name is read. Length 14 takes the 13 letters and the first zero of the
    // body; a comparison that stopped at the zero would accept it as CSampleObject. Schema 2
    // differs from the class's own 3. 0x8001 refers to class 1 before any class was read, and
    // 0x0005, without the top bit, would refer to an object.
    const Case cases[] = {
        {"unknown class", {0xFF, 0xFF, 1, 0, 3, 0, 'C', 'X', 'Y'}, CArchiveException::badClass},
        {"class name too long", {0xFF, 0xFF, 1, 0, 0xFF, 0x00}, CArchiveException::badClass},
        {"empty class name", {0xFF, 0xFF, 1, 0, 0, 0}, CArchiveException::badClass},
        {"abstract base class",
         {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 'C', 'O', 'b', 'j', 'e', 'c', 't'},
         CArchiveException::badClass},
        {"class without stored form",
         {0xFF, 0xFF, 0xFF, 0xFF, 17,  0,   'C', 'U', 'n', 's', 't', 'o',
          'r',  'a',  'b',  'l',  'e', 'O', 'b', 'j', 'e', 'c', 't'},
         CArchiveException::badClass},
        {"zero inside the class name", withName({0xFF, 0xFF, 3, 0, 14, 0}), CArchiveException::badClass},
        {"other schema", withName({0xFF, 0xFF, 2, 0, 13, 0}), CArchiveException::badSchema},
        {"reference to a class never seen", {0x01, 0x80}, CArchiveException::badIndex},
        {"reference to an object", {0x05, 0x00}, CArchiveException::badIndex},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.what;
}

TEST(ObjectWithClassInformation, UnexpectedClassIsRefused)
{
    const Bytes b = SampleBytes();
    try {
        // The data is valid and its class is known. It is refused only because CSampleObject is
        // not the expected CStringArray.
        Load(b, [](CArchive& ar) { ar.ReadObject(&CStringArray::classInfo); });
        FAIL() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::badClass);
    }
}

TEST(SerialisedCollections, HugeCountIsRefusedBeforeAnythingIsAllocated)
{
    const Bytes counts[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, // 4 294 967 295 elements, 3 bytes of data
        {0xFF, 0xFE, 1, 2},                            // 65 279 elements
    };
    for (const Bytes& b : counts) {
        CDWordArray dwords;
        CStringArray strings;
        CObList objects;
        // Serialize is called through the base class, so one loop covers numbers, strings and
        // objects, each of which must give the same cause.
        for (CObject* target :
             {static_cast<CObject*>(&dwords), static_cast<CObject*>(&strings), static_cast<CObject*>(&objects)}) {
            try {
                Load(b, [&](CArchive& ar) { target->Serialize(ar); });
                ADD_FAILURE() << "no error";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
            }
        }
    }
}

TEST(SerialisedCollections, DeeplyNestedListsAreRefusedInsteadOfExhaustingTheStack)
{
    // A list holding a list holding a list ... 100 000 levels deep.
    Bytes b = {1, 0, 0xFF, 0xFF, 1, 0, 7, 0, 'C', 'O', 'b', 'L', 'i', 's', 't'};
    // Each further level takes four bytes: the count 1 and the reference 0x8001 to the class
    // already read. The data stops without an innermost list, so generic instead of endOfFile
    // shows that loading gave up on the depth before it reached the end.
    for (int i = 0; i < 100000; ++i) b.insert(b.end(), {1, 0, 0x01, 0x80});
    try {
        Load(b, [](CArchive& ar) {
            CObList list;
            list.Serialize(ar);
        });
        FAIL() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::generic);
    }
}

TEST(RuntimeClass, CreatesObjectsByClassName)
{
    std::unique_ptr<CObject> o = CRuntimeClass::CreateObject("CSampleObject");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(&CSampleObject::classInfo));
    EXPECT_TRUE(o->IsKindOf(&CObject::classInfo));
    EXPECT_NE(CRuntimeClass::CreateObject(L"CStringArray"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
    // CObject is a known class but abstract. Like an unknown name it gives null here, not an
    // exception.
    EXPECT_EQ(CRuntimeClass::CreateObject("CObject"), nullptr);
    // Reducing the wide character to a plain O would turn this into CSampleObject, so a name
    // outside ASCII must match nothing.
    EXPECT_EQ(CRuntimeClass::CreateObject(L"CSample\u00D6bject"), nullptr);
}
