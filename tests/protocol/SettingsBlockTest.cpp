// What arrives of the settings reply before it is whole: which areas are in, and that nothing
// but the settings block's reply is taken for it.
#include "protocol/SettingsBlock.h"
#include "protocol/ZEFOFunc.h"
#include "tests/protocol/FrameTestUtil.h"
#include <gtest/gtest.h>
#include <cstring>

using Bytes = std::vector<uint8_t>;

namespace {

Bytes NumberedBlock()
{
    Bytes block(kSettingsBlockLength);
    // Values start at 0x80 and differ from byte to byte, so a byte that arrived can't be mistaken
    // for a zeroed one or for its neighbour.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x80 + i);
    return block;
}

} // namespace

TEST(SettingsBlockTest, AnAreaCountsOnceItsLastByteIsIn)
{
    const Bytes block = NumberedBlock();
    const Bytes reply = BlockReply(0, block);
    // Ten bytes before the data, 127 data bytes, then checksum and end byte: 10 + 127 + 2 = 139.
    ASSERT_EQ(reply.size(), 139u);
    // Frame byte 10 + a holds block address a; the areas end at 20, 55, 92, 103 and 114.
    const struct {
        size_t bytes;
        int areas;
    } cases[] = {{0, 0},   {9, 0},   {10, 0},  {30, 0},  {31, 1},  {65, 1},  {66, 2},
                 {102, 2}, {103, 3}, {113, 3}, {114, 4}, {124, 4}, {125, 5}, {139, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ControllerSettings preview;
        // Filled with 0xEE so that any byte the function fails to write shows up in the
        // comparison.
        memset(&preview, 0xEE, sizeof preview);
        ASSERT_EQ(ArrivedSettingsAreas(reply.data(), c.bytes, preview), c.areas);
        ControllerSettings expected{};
        StoreSettingsAreas(block.data(), c.areas, expected);
        EXPECT_EQ(memcmp(&preview, &expected, sizeof preview), 0) << "the areas still to come are zero";
    }
}

TEST(SettingsBlockTest, OnlyTheSettingsBlocksReplyIsPreviewed)
{
    const Bytes block = NumberedBlock();
    // Each reply differs from the right one in one respect: start address 16, one data byte short,
    // another reply code, a wrong start byte, a wrong second byte. Apart from that they are well
    // formed and long.
    Bytes otherAddress = BlockReply(16, block);
    Bytes shorter = BlockReply(0, Bytes(block.begin(), block.end() - 1));
    Bytes status = ReplyFrame(0x41, Bytes(120, 0));
    Bytes noise = BlockReply(0, block);
    noise[0] = 0x00;
    Bytes otherDevice = BlockReply(0, block);
    otherDevice[1] = 0x42;
    for (const Bytes* bytes : {&otherAddress, &shorter, &status, &noise, &otherDevice}) {
        ControllerSettings preview;
        memset(&preview, 0xEE, sizeof preview);
        EXPECT_EQ(ArrivedSettingsAreas(bytes->data(), bytes->size(), preview), 0);
        const ControllerSettings zero{};
        EXPECT_EQ(memcmp(&preview, &zero, sizeof preview), 0);
    }
    ControllerSettings preview;
    // A null pointer gives 0 areas even when the length claims a whole reply.
    EXPECT_EQ(ArrivedSettingsAreas(nullptr, 139, preview), 0);
}

TEST(SettingsBlockTest, TheWholeReplyPreviewsWhatTheCommandLayerStores)
{
    const Bytes reply = BlockReply(0, NumberedBlock());
    ControllerSettings preview;
    ASSERT_EQ(ArrivedSettingsAreas(reply.data(), reply.size(), preview), kSettingsAreaCount);
    // CreatePort is never called on this object; DecodeReply still stores the block and returns 1.
    CZEFOFunc func;
    ASSERT_EQ(func.DecodeReply(reply.data(), reply.size()), 1);
    EXPECT_EQ(memcmp(&preview, &func.m_settings, sizeof preview), 0);
}
