// The settings block's reply as the command layer checks its header: nothing but the reply to
// the read of the settings block (address 0, 127 bytes) is taken for it.
#include "protocol/SettingsBlock.h"
#include "tests/protocol/FrameTestUtil.h"
#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

TEST(SettingsBlockTest, OnlyTheSettingsBlocksReplyBeginsLikeIt)
{
    const Bytes block(kSettingsBlockLength, 0x5A);
    const Bytes reply = BlockReply(0, block);
    EXPECT_TRUE(BeginsSettingsBlockReply(reply.data(), reply.size()));
    EXPECT_TRUE(BeginsSettingsBlockReply(reply.data(), 10)) << "its header is enough";
    EXPECT_FALSE(BeginsSettingsBlockReply(reply.data(), 9)) << "a header not yet whole";

    Bytes otherAddress = BlockReply(16, block);
    Bytes shorter = BlockReply(0, Bytes(block.begin(), block.end() - 1));
    Bytes status = ReplyFrame(0x41, Bytes(120, 0));
    Bytes noise = reply;
    noise[0] = 0x00;
    Bytes otherDevice = reply;
    otherDevice[1] = 0x42;
    for (const Bytes* bytes : {&otherAddress, &shorter, &status, &noise, &otherDevice})
        EXPECT_FALSE(BeginsSettingsBlockReply(bytes->data(), bytes->size()));
    EXPECT_FALSE(BeginsSettingsBlockReply(nullptr, reply.size()));
}
