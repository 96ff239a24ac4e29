/*
 * Writes firmware images to temporary files and checks how CAtmegaFw loads them and steps through
 * their blocks. An image is a run of length-prefixed blocks and one trailer byte that has to match
 * the model code. The table cases put the same bytes through IsValidFirmwareImage and Load, which
 * must agree. After a successful Load the cursor is at zero; the first NextBlock selects block 0,
 * and later calls move on, repeat the block, report the end or give up, depending on the refusal
 * flag.
 */
#include "firmware/AtmegaFw.h"
#include "base/ScopedHandle.h"
#include "firmware/FirmwareImage.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kModel = 0x5A;

// A block of the boot loader stream: big-endian payload length, then the payload.
Bytes Block(size_t payload, uint8_t fill = 0xA5)
{
    Bytes b{uint8_t(payload >> 8), uint8_t(payload & 0xFF)};
    b.insert(b.end(), payload, fill);
    return b;
}

// Pieces are joined as given without a check, so a case can pass raw bytes such as 01 00 with no
// payload behind them.
Bytes Image(std::initializer_list<Bytes> blocks, uint8_t trailer = kModel)
{
    Bytes image;
    for (const Bytes& b : blocks) image.insert(image.end(), b.begin(), b.end());
    image.push_back(trailer);
    return image;
}

// A file in the temporary folder that is deleted with the object.
class CTempFile {
public:
    explicit CTempFile(const Bytes& content)
    {
        wchar_t folder[MAX_PATH];
        wchar_t name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"fw", 0, name);
        m_path = name;
        // Share mode 0 keeps everyone else out while this handle is open. It closes at the end of
        // the constructor, before a test calls Load.
        CScopedFileHandle h(
            CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!content.empty()) WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
    }
    // Handles that a test opens on the file are declared after this object and so are destroyed
    // first; an open handle without delete sharing would make the deletion fail.
    ~CTempFile() { DeleteFileW(m_path.c_str()); }
    const wchar_t* Path() const { return m_path.c_str(); }

private:
    std::wstring m_path;
};

void ExpectEmpty(const CAtmegaFw& fw)
{
    EXPECT_EQ(fw.m_pData, nullptr);
    EXPECT_EQ(fw.m_nLength, 0u);
    EXPECT_EQ(fw.m_nOffset, 0u);
    EXPECT_EQ(fw.m_nBlockLength, 0u);
    EXPECT_EQ(fw.m_nRetries, 0u);
}

struct ImageCase {
    const char* name;
    Bytes image;
    uint8_t model;
    bool valid;
};

class FirmwareImageTable : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FirmwareImageTable, LoadAcceptsExactlyTheValidImages)
{
    const ImageCase& c = GetParam();
    EXPECT_EQ(IsValidFirmwareImage(c.image.data(), c.image.size(), c.model), c.valid);
    CTempFile file(c.image);
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), c.model), c.valid ? 1 : 0);
    if (c.valid) {
        ASSERT_NE(fw.m_pData, nullptr);
        // The length covers the blocks alone, while the buffer also keeps the trailer, hence the
        // comparison over the whole image.
        EXPECT_EQ(fw.m_nLength, c.image.size() - 1);
        EXPECT_EQ(0, memcmp(fw.m_pData.get(), c.image.data(), c.image.size()));
        EXPECT_EQ(fw.m_nOffset, 0u);
        EXPECT_EQ(fw.m_nBlockLength, 0u);
        EXPECT_EQ(fw.m_nRetries, 0u);
    } else {
        ExpectEmpty(fw);
    }
}

Bytes Truncated(Bytes image, size_t drop)
{
    image.erase(image.end() - 1 - drop, image.end() - 1); // keeps the trailer
    return image;
}

// For blocks of 4 and 10 bytes the stream grows from 18 to 19 bytes. The added zero is half a
// length prefix, so the blocks no longer tile the stream.
Bytes Extended(Bytes image, size_t extra)
{
    image.insert(image.end() - 1, extra, 0x00); // bytes before the trailer
    return image;
}

// Model code 0x00 is compared like the other one: a zero trailer passes and 0x5A does not. The
// blocks must fill the stream to its last byte, and a prefix may not borrow the trailer, as it
// would in 00 5A. The lambda supplies the test names, which gtest requires to be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareImageTable,
    ::testing::Values(ImageCase{"OnlyTheTrailer", Bytes{kModel}, kModel, true},
                      ImageCase{"OnlyAWrongTrailer", Bytes{0x01}, kModel, false},
                      ImageCase{"TilingBlocksWrongTrailer", Image({Block(4), Block(10)}, 0x33), kModel, false},
                      ImageCase{"TwoBlocks", Image({Block(4), Block(10)}), kModel, true},
                      ImageCase{"PrefixOneZeroWithoutItsPayload", Image({Bytes{0x01, 0x00}}), kModel, false},
                      ImageCase{"Block258Bytes", Image({Block(256)}), kModel, true},
                      ImageCase{"EmptyPayloadBlock", Image({Bytes{0x00, 0x00}}), kModel, true},
                      ImageCase{"EmptyBlocksAndOthers", Image({Bytes{0x00, 0x00}, Block(3), Bytes{0x00, 0x00}}), kModel,
                                true},
                      ImageCase{"LastBlockOneByteShort", Truncated(Image({Block(4), Block(10)}), 1), kModel, false},
                      ImageCase{"LastBlockOneByteLong", Extended(Image({Block(4), Block(10)}), 1), kModel, false},
                      ImageCase{"PrefixReachesTheTrailer", Bytes{0x00, kModel}, kModel, false},
                      ImageCase{"LengthRunsFarPastTheEnd", Image({Bytes{0xFF, 0xFF, 1, 2, 3}}), kModel, false},
                      ImageCase{"NoControllerZeroTrailer", Image({Block(8)}, 0x00), 0x00, true},
                      ImageCase{"NoControllerOtherTrailer", Image({Block(8)}), 0x00, false},
                      ImageCase{"NoControllerOnlyZero", Bytes{0x00}, 0x00, true},
                      ImageCase{"EmptyFile", Bytes{}, kModel, false},
                      ImageCase{"EmptyFileNoController", Bytes{}, 0x00, false}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(AtmegaFw, PrefixOneZeroIsAPayloadOf256Bytes)
{
    const Bytes image = Image({Block(256, 0x11), Block(2)});
    CTempFile file(image);
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    // The first call selects block 0 without moving. Its prefix 01 00 is read high byte first,
    // giving 256 + 2 bytes; the next acceptance advances by those 258.
    EXPECT_EQ(fw.NextBlock(0), 0);
    EXPECT_EQ(fw.m_nBlockLength, 258u);
    EXPECT_EQ(fw.NextBlock(0), 258);
    EXPECT_EQ(fw.m_nBlockLength, 4u);
}

TEST(AtmegaFw, MissingPathAndNullPathAreRefused)
{
    CAtmegaFw fw;
    EXPECT_EQ(fw.Load(L"Z:\\no\\such\\folder\\image.bin", kModel), 0);
    ExpectEmpty(fw);
    EXPECT_EQ(fw.Load(nullptr, kModel), 0);
    ExpectEmpty(fw);
}

TEST(AtmegaFw, FailedLoadDropsTheImageHeldBefore)
{
    CTempFile good(Image({Block(4)}));
    CTempFile bad(Image({Block(4)}, 0x01));
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(good.Path(), kModel), 1);
    // Sets the block length to 6, so the check after the failed load also proves that the cursor
    // was cleared.
    fw.NextBlock(0);
    EXPECT_EQ(fw.Load(bad.Path(), kModel), 0);
    ExpectEmpty(fw);
}

TEST(AtmegaFw, FileLargerThan16MiBIsRefused)
{
    // The size is set with SetEndOfFile; the content is never written.
    CTempFile file(Bytes{});
    CScopedFileHandle h(
        CreateFileW(file.Path(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h.IsValid());
    LARGE_INTEGER size;
    size.QuadPart = kMaxFirmwareFileSize + 1;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    // This handle shares nothing, so left open it would make Load fail at opening and hide the
    // size check.
    h.Close();
    CAtmegaFw fw;
    EXPECT_EQ(fw.Load(file.Path(), 0x00), 0);
    ExpectEmpty(fw);
    // All zeros would otherwise be a valid image for model code 0x00: 16 MiB of empty two-byte
    // blocks and a zero trailer. The size alone decides the refusal.
    Bytes big(size_t(kMaxFirmwareFileSize) + 1, 0);
    EXPECT_FALSE(IsValidFirmwareImage(big.data(), big.size(), 0x00));
}

TEST(AtmegaFw, ImageOfExactly16MiBIsAccepted)
{
    // 16 MiB - 1 stream bytes tiled by blocks of up to 65537 bytes.
    Bytes image;
    size_t left = kMaxFirmwareFileSize - 1;
    while (left > 0) {
        size_t payload = left - 2 > 0xFFFF ? 0xFFFF : left - 2;
        // A lone byte cannot hold a prefix, and left - 2 would wrap around on it. With 65538 left,
        // the payload drops from 65535 to 65534, which leaves 2 bytes for an empty block.
        if (left - (payload + 2) == 1) payload -= 1; // never leave a single byte behind
        Bytes b = Block(payload, 0);
        image.insert(image.end(), b.begin(), b.end());
        left -= b.size();
    }
    image.push_back(kModel);
    ASSERT_EQ(image.size(), size_t(kMaxFirmwareFileSize));
    EXPECT_TRUE(IsValidFirmwareImage(image.data(), image.size(), kModel));
}

TEST(AtmegaFw, TrailerOnlyImageCompletesOnTheFirstReply)
{
    for (int refused : {0, 1}) {
        CTempFile file(Bytes{kModel});
        CAtmegaFw fw;
        ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
        EXPECT_EQ(fw.m_nLength, 0u);
        // Offset 0 already equals the stream length: every block has been accepted.
        EXPECT_EQ(fw.NextBlock(refused), 0) << "refused " << refused;
    }
}

TEST(AtmegaFw, AcceptedBlocksWalkTheStreamInOrder)
{
    const Bytes image = Image({Block(3), Bytes{0x00, 0x00}, Block(256), Block(1)});
    CTempFile file(image);
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    // Each offset is the sum of the lengths before it: 5, then 5 + 2, then 7 + 258. The stream
    // ends at 268.
    const int32_t offsets[] = {0, 5, 7, 265};
    const uint32_t lengths[] = {5, 2, 258, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fw.NextBlock(0), offsets[i]);
        EXPECT_EQ(fw.m_nBlockLength, lengths[i]);
        EXPECT_EQ(fw.CurrentBlock(), fw.m_pData.get() + offsets[i]);
    }
    EXPECT_GE(fw.NextBlock(0), int32_t(fw.m_nLength));
    EXPECT_EQ(fw.m_nBlockLength, 3u) << "left as it was";
    EXPECT_GE(fw.NextBlock(0), int32_t(fw.m_nLength)) << "stays past the end";
}

TEST(AtmegaFw, FirstReplyRefusedStillSendsBlockZeroAndCountsOnce)
{
    CTempFile file(Image({Block(4), Block(4)}));
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    // No block is selected yet, so the refusal selects block 0 instead of repeating one, but it
    // still counts.
    EXPECT_EQ(fw.NextBlock(1), 0);
    EXPECT_EQ(fw.m_nBlockLength, 6u);
    EXPECT_EQ(fw.m_nRetries, 1u);
    // Three more refusals re-send block 0; the fifth in a row (counting the entry reply) ends.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fw.NextBlock(1), 0);
    EXPECT_EQ(fw.NextBlock(1), -1);
}

TEST(AtmegaFw, FifthRefusalInARowEndsAndAnAcceptanceResetsTheCount)
{
    CTempFile file(Image({Block(4), Block(4), Block(4)}));
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    EXPECT_EQ(fw.NextBlock(0), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fw.NextBlock(1), 0) << "refusal " << i + 1;
    // The offset moves by 4 + 2 bytes and the count returns to zero, so block 1 gets four repeats
    // of its own.
    EXPECT_EQ(fw.NextBlock(0), 6) << "accepted after four refusals";
    EXPECT_EQ(fw.m_nRetries, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fw.NextBlock(1), 6) << "refusal " << i + 1;
    EXPECT_EQ(fw.NextBlock(1), -1);
    EXPECT_EQ(fw.NextBlock(1), -1) << "stays refused";
}

TEST(AtmegaFw, ResetFreesTheImageAndZeroesTheCursor)
{
    CTempFile file(Image({Block(4), Block(4)}));
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    fw.NextBlock(0);
    // Leaves a refusal count of 1, so that the zero after Reset is not there by default.
    fw.NextBlock(1);
    fw.Reset();
    ExpectEmpty(fw);
    EXPECT_GE(fw.NextBlock(0), 0) << "an empty holder has nothing left to send";
}

TEST(AtmegaFw, ReloadStartsTheCursorAtTheBeginning)
{
    CTempFile file(Image({Block(4), Block(4)}));
    CAtmegaFw fw;
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    // Two acceptances and a refusal leave offset 6, length 6 and count 1, so each field has
    // something to lose in the reload.
    fw.NextBlock(0);
    fw.NextBlock(0);
    fw.NextBlock(1);
    ASSERT_EQ(fw.Load(file.Path(), kModel), 1);
    EXPECT_EQ(fw.m_nOffset, 0u);
    EXPECT_EQ(fw.m_nBlockLength, 0u);
    EXPECT_EQ(fw.m_nRetries, 0u);
    EXPECT_EQ(fw.NextBlock(0), 0);
}

TEST(AtmegaFw, FileHeldOpenForReadingElsewhereStillLoads)
{
    const Bytes image = Image({Block(4)});
    CTempFile file(image);
    // This handle lets others read but not write, so Load has to open the file without asking for
    // write access.
    CScopedFileHandle other(CreateFileW(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.IsValid());
    CAtmegaFw fw;
    EXPECT_EQ(fw.Load(file.Path(), kModel), 1);
}

TEST(AtmegaFw, FileWhoseReadFailsIsRefused)
{
    // Another program holds an exclusive lock on the bytes: the file opens, its size is known,
    // but the read fails, so nothing of it can be trusted.
    CTempFile file(Image({Block(4)}));
    CScopedFileHandle other(CreateFileW(file.Path(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.IsValid());
    OVERLAPPED whole{};
    // The range of 100 bytes covers the 7-byte file; Windows allows a lock to reach past the end.
    // It binds other handles even in the same process, so Load's read fails.
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &whole));
    CAtmegaFw fw;
    EXPECT_EQ(fw.Load(file.Path(), kModel), 0);
    ExpectEmpty(fw);
    UnlockFileEx(other, 0, 100, 0, &whole);
    other.Close();
    EXPECT_EQ(fw.Load(file.Path(), kModel), 1) << "readable again once the lock is gone";
}

TEST(AtmegaFw, TheProcessHasOneEmptyHolderAtStart)
{
    // Holds as long as nothing in the same process has loaded into the global before; the tests
    // above use local holders.
    EXPECT_EQ(g_AtmegaFw.m_pData, nullptr);
    EXPECT_EQ(g_AtmegaFw.m_nLength, 0u);
}

} // namespace
