// The frame format without a port: checksum, building, the reply length table and the
// cutting step of the receive pump.
#include "protocol/FrameCodec.h"
#include "tests/protocol/FrameTestUtil.h"
#include <gtest/gtest.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(FrameChecksum, IsLowSevenBitsOfTheSumBetweenStartAndChecksum)
{
    // 41 + 00 + 26 = 67, already below 0x80, so the mask changes nothing here.
    const Bytes identity = {0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2};
    EXPECT_EQ(FrameChecksum(identity.data(), identity.size()), 0x67);
    // 41 + 28 + 11 + 01 + 07 = 0x82, of which the low 7 bits are 0x02.
    const Bytes write = {0xF1, 0x41, 0x00, 0x28, 0x11, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x02, 0xF2};
    EXPECT_EQ(FrameChecksum(write.data(), write.size()), 0x02);
}

TEST(FrameChecksum, IsZeroForFramesOfThreeBytesOrLess)
{
    const Bytes bytes = {0xF1, 0x7F, 0x7F};
    // Start byte, checksum and end byte make three, so up to that length nothing lies between them
    // to add. The check below shows that a null pointer gives 0 whatever the length.
    for (size_t n = 0; n <= 3; ++n) EXPECT_EQ(FrameChecksum(bytes.data(), n), 0) << n;
    EXPECT_EQ(FrameChecksum(nullptr, 10), 0);
}

TEST(FrameChecksum, DropsCarriesOfTheEightBitSum)
{
    // Four head bytes, 200 of payload, then checksum and end byte. The loop adds 203 bytes of
    // 0xFF, which makes 51765 = 0xCA35; the low 8 bits are 0x35 and so are the low 7. An 8-bit sum
    // that loses its carries therefore gives the same checksum.
    Bytes frame(4 + 200 + 2, 0xFF);
    frame[0] = 0xF1;
    unsigned sum = 0;
    for (size_t i = 1; i + 2 < frame.size(); ++i) sum += frame[i];
    EXPECT_EQ(FrameChecksum(frame.data(), frame.size()), (sum & 0xFF) & 0x7F);
}

TEST(BuildFrame, MakesTheExampleRequests)
{
    uint8_t out[32];
    // BuildFrame returns the frame's length, which marks the end of the range copied from out. A
    // frame without payload takes 6 bytes.
    EXPECT_EQ(Bytes(out, out + BuildFrame(out, sizeof out, 0x26, nullptr, 0)), Hex("F1 41 00 26 67 F2"));
    const uint8_t keepAlive = 0x00;
    // 41 + 00 + 2A + 00 = 6B.
    EXPECT_EQ(Bytes(out, out + BuildFrame(out, sizeof out, 0x2A, &keepAlive, 1)), Hex("F1 41 00 2A 00 6B F2"));
    const uint8_t channels[] = {0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(Bytes(out, out + BuildFrame(out, sizeof out, 0x23, channels, 4)), Hex("F1 41 00 23 00 01 00 01 66 F2"));
}

TEST(BuildFrame, RefusesABufferTooSmallAndWritesNothing)
{
    uint8_t out[16];
    memset(out, 0xAA, sizeof out);
    const uint8_t payload[2] = {1, 2};
    // Two payload bytes and the six of the frame need 8, so 7 is refused. The fill of 0xAA shows
    // that not even a partial frame was written.
    EXPECT_EQ(BuildFrame(out, 7, 0x21, payload, 2), 0u);
    for (uint8_t b : out) EXPECT_EQ(b, 0xAA);
    EXPECT_EQ(BuildFrame(out, 8, 0x21, payload, 2), 8u);
    // One byte less than the shortest frame.
    EXPECT_EQ(BuildFrame(out, 5, 0x26, nullptr, 0), 0u);
    EXPECT_EQ(BuildFrame(out, sizeof out, 0x21, nullptr, 1), 0u); // payload missing
}

TEST(ReplyLength, FollowsTheTable)
{
    struct Case {
        uint8_t code;
        size_t length;
    };
    const Case cases[] = {{0x41, 12}, {0x46, 30}, {0x48, 7}, {0x4A, 6}, {0x42, 0}, {0x47, 0}, {0x00, 0}, {0xF1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(FixedReplyLength(c.code), c.length) << std::hex << int(c.code);
        // 0x47 is a reply code although the table gives 0 for it: its length varies and stands in
        // the frame itself. For the other codes a length of 0 means no reply.
        EXPECT_EQ(IsReplyCode(c.code), c.length != 0 || c.code == 0x47) << std::hex << int(c.code);
    }
}

TEST(ReplyLength, BlockReplyTakesItsLengthFromBytesEightAndNine)
{
    // Bytes are counted from 0, so these nine end at byte 8, the low half of the length.
    Bytes head = Hex("F1 41 00 47 00 00 00 00 7F");
    EXPECT_EQ(ReplyFrameLength(head.data(), head.size()), 0u); // bytes 8 and 9 not yet held
    head.push_back(0x00);
    // 7F 00, low byte first, is 127; with ten bytes of head, the checksum and the end byte that
    // makes 139.
    EXPECT_EQ(ReplyFrameLength(head.data(), head.size()), 139u);
    head[8] = 0xFF;
    head[9] = 0xFF;
    // ReplyFrameLength only calculates and sets no upper limit; CutFrame is what refuses such a
    // length.
    EXPECT_EQ(ReplyFrameLength(head.data(), head.size()), 12u + 65535u);
}

TEST(CutFrame, EachRuleInItsOrder)
{
    // Six payload bytes with the six of the frame make the 12 that the table gives for 0x41.
    const Bytes status = ReplyFrame(0x41, Hex("01 00 00 00 01 08"));
    Bytes badEnd = status;
    badEnd.back() = 0xF3;
    Bytes badSum = status;
    badSum[badSum.size() - 2] = static_cast<uint8_t>(badSum[badSum.size() - 2] + 1);
    Bytes statusAndMore = status;
    statusAndMore.insert(statusAndMore.end(), {0xF1, 0x41});

    struct Case {
        const char* name;
        Bytes bytes;
        CutAction action;
        size_t length;
    };
    // Wait comes with length 0, Drop with 1 and Frame with the whole length. Nothing after the
    // start byte is examined until six bytes, the shortest frame, are held: a wrong address byte
    // waits at five bytes and is dropped at six. End byte and checksum can only be judged once the
    // full length is there. The third byte takes no part in the choice except through the
    // checksum: 41 + 55 + 4A = E0, low 7 bits 60.
    const Case cases[] = {
        {"nothing held", {}, CutAction::Wait, 0},
        {"not a start byte", Hex("00 F1 41 00 4A 4B F2"), CutAction::Drop, 1},
        {"start byte alone", Hex("F1"), CutAction::Wait, 0},
        {"five bytes, wrong address not yet examined", Hex("F1 42 00 4A 4B"), CutAction::Wait, 0},
        {"wrong address byte", Hex("F1 42 00 4A 4B F2"), CutAction::Drop, 1},
        {"start byte twice", Hex("F1 F1 41 00 4A 4B F2"), CutAction::Drop, 1},
        {"code 0x42 is no reply", Hex("F1 41 00 42 43 F2"), CutAction::Drop, 1},
        {"status one byte short", Bytes(status.begin(), status.end() - 1), CutAction::Wait, 0},
        {"status whole", status, CutAction::Frame, 12},
        {"status followed by more", statusAndMore, CutAction::Frame, 12},
        {"wrong end byte", badEnd, CutAction::Drop, 1},
        {"checksum off by one", badSum, CutAction::Drop, 1},
        {"system acknowledge", Hex("F1 41 00 4A 0B F2"), CutAction::Frame, 6},
        {"zero byte not examined", Hex("F1 41 55 4A 60 F2"), CutAction::Frame, 6},
        {"block reply before its length", Hex("F1 41 00 47 00 00 00 00 01"), CutAction::Wait, 0},
        {"block reply, length 139 not yet held", Hex("F1 41 00 47 00 00 00 00 7F 00 00 00"), CutAction::Wait, 0},
    };
    for (const auto& c : cases) {
        const CutResult r = CutFrame(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.action, c.action) << c.name;
        EXPECT_EQ(r.length, c.length) << c.name;
    }
}

TEST(CutFrame, PayloadMayHoldStartAndEndBytes)
{
    // The end of a frame follows from the length for its code, not from a search for F2, so these
    // payload bytes do not cut it short or start a new one.
    const Bytes status = ReplyFrame(0x41, Hex("F2 F1 F2 F1 41 F2"));
    const CutResult r = CutFrame(status.data(), status.size());
    EXPECT_EQ(r.action, CutAction::Frame);
    EXPECT_EQ(r.length, 12u);
}

TEST(CutFrame, BlockReplyWithItsDataIsOneFrame)
{
    Bytes data(127);
    // The factor 3 makes the data run through varied values, with F1 and others above 0x7F among
    // them.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
    const Bytes block = BlockReply(0, data);
    ASSERT_EQ(block.size(), 139u);
    const CutResult r = CutFrame(block.data(), block.size());
    EXPECT_EQ(r.action, CutAction::Frame);
    EXPECT_EQ(r.length, 139u);
}

// The pump's loop over the pure step.
TEST(CutAll, GarbageBeforeAFrameIsDroppedByteByByte)
{
    Bytes stream = Hex("00 13 F1 F2 41");
    const Bytes ack = Hex("F1 41 00 4A 0B F2");
    stream.insert(stream.end(), ack.begin(), ack.end());
    const CutRun run = CutAll(stream);
    // 00 and 13 are no start bytes, F1 falls because F2 is not the address byte, and then F2 and
    // 41 go one at a time.
    EXPECT_EQ(run.dropped, 5u);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0], ack);
    EXPECT_TRUE(run.rest.empty());
}

TEST(CutAll, TwoFramesInOneRunComeOutInOrder)
{
    const Bytes status = ReplyFrame(0x41, Hex("00 00 00 00 00 01"));
    const Bytes ack = Hex("F1 41 00 4A 0B F2");
    Bytes stream = status;
    stream.insert(stream.end(), ack.begin(), ack.end());
    const CutRun run = CutAll(stream);
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.frames[0][3], 0x41);
    EXPECT_EQ(run.frames[1][3], 0x4A);
    EXPECT_EQ(run.dropped, 0u);
}

// A block reply can be no longer than the largest block the program reads (127 bytes): a
// start whose length bytes claim more loses its start byte at once, and what follows it is cut
// as if it were not there.
TEST(CutFrame, BlockReplyLongerThanTheLargestReadIsNoFrame)
{
    struct Case {
        const char* name;
        Bytes bytes;
        CutAction action;
        size_t length;
    };
    // The limit lies between 7F 00 (127) and 80 00 (128), low byte first; 00 01 is 256. With only
    // nine bytes held the length is not complete, so even FF as its first byte still waits.
    const Case cases[] = {
        {"length FF FF", Hex("F1 41 00 47 00 00 00 00 FF FF"), CutAction::Drop, 1},
        {"length 128, one more than the largest read", Hex("F1 41 00 47 00 00 00 00 80 00"), CutAction::Drop, 1},
        {"length 256", Hex("F1 41 00 47 00 00 00 00 00 01"), CutAction::Drop, 1},
        {"length 127 waits for its 139 bytes", Hex("F1 41 00 47 00 00 00 00 7F 00"), CutAction::Wait, 0},
        {"length FF FF before its second length byte", Hex("F1 41 00 47 00 00 00 00 FF"), CutAction::Wait, 0},
    };
    for (const auto& c : cases) {
        const CutResult r = CutFrame(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.action, c.action) << c.name;
        EXPECT_EQ(r.length, c.length) << c.name;
    }
}

TEST(CutAll, OverlongBlockClaimHoldsNothingBack)
{
    // F1 41 inside other data, then 0x47 and the length FF FF: the acknowledge right behind
    // it is found without waiting for 65,547 bytes.
    Bytes stream = Hex("F1 41 00 47 00 00 00 00 FF FF");
    const Bytes ack = Hex("F1 41 00 4A 0B F2");
    stream.insert(stream.end(), ack.begin(), ack.end());
    const CutRun run = CutAll(stream);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0], ack);
    // The start byte goes because of the length, and the nine bytes after it go because none of
    // them is a start byte: ten in all.
    EXPECT_EQ(run.dropped, stream.size() - ack.size());
    EXPECT_TRUE(run.rest.empty());
}

TEST(CutAll, BlockFalseStartWithinTheLargestReadHoldsBackUntilItsLengthArrived)
{
    // A false start that claims the settings block's 127 bytes: 139 bytes are needed.
    Bytes stream = Hex("F1 41 00 47 00 00 00 00 7F 00");
    const Bytes ack = Hex("F1 41 00 4A 0B F2");
    stream.insert(stream.end(), ack.begin(), ack.end());
    CutRun run = CutAll(stream);
    EXPECT_TRUE(run.frames.empty());
    // All 16 bytes stay, the complete acknowledge among them, because the false start at the head
    // waits for 139.
    EXPECT_EQ(run.rest.size(), stream.size());

    // Once 139 bytes are held the false start's end byte fails and one byte goes; the
    // acknowledge behind it is found.
    Bytes filler(139 - stream.size(), 0x00);
    stream.insert(stream.end(), filler.begin(), filler.end());
    run = CutAll(stream);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0], ack);
}

TEST(CutAll, ChecksumOffByOneGivesNoFrame)
{
    Bytes ack = Hex("F1 41 00 4A 0C F2");
    const CutRun run = CutAll(ack);
    EXPECT_TRUE(run.frames.empty());
    // The right checksum is 0B (41 + 4A = 8B, low 7 bits). The failed check removes only F1; the
    // other five bytes then go singly, as none of them is a start byte.
    EXPECT_EQ(run.dropped, 6u);
}

TEST(CutAll, SplitFrameWaitsForItsLastByte)
{
    const Bytes identity = IdentityReply("FODN-8", 0x38, 2, 5, 6, 1);
    for (size_t split = 1; split < identity.size(); ++split) {
        const CutRun first = CutAll(Bytes(identity.begin(), identity.begin() + split));
        EXPECT_TRUE(first.frames.empty()) << split;
        // An unfinished frame loses no byte: the whole beginning remains, so later bytes can
        // complete it.
        EXPECT_EQ(first.rest.size(), split) << split;
    }
    EXPECT_EQ(CutAll(identity).frames.size(), 1u);
}

namespace {

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One row for HoldsReply: the bytes held, the offset from which a reply counts, the awaited code
// and the expected answer.
struct HoldsReplyCase {
    const char* what;
    Bytes bytes;
    size_t from;
    uint8_t code;
    bool holds;
};

} // namespace

// The receive side's look-ahead agrees with the pump: it finds the awaited reply exactly
// where cutting from the head would accept it, and only after the point it is given.
TEST(HoldsReply, FindsTheAwaitedReplyWhereThePumpWouldAcceptIt)
{
    const Bytes status = ReplyFrame(0x41, Hex("00 00 00 00 00 00"));
    const Bytes ack = ReplyFrame(0x4A, {});
    const Bytes falseStart = Hex("F1 41 00 47 00 00 00 00 7F 00");
    // With from set to status.size() the first 12 bytes do not count, so only a second status
    // reply behind them is found. The false start claims 139 bytes while 22 are held; the pump
    // would wait there, so the valid status behind it must not be reported yet. In the last row
    // status[10] is the checksum, raised by one before the end byte.
    const HoldsReplyCase cases[] = {
        {"the whole reply", status, 0, 0x41, true},
        {"its last byte missing", Bytes(status.begin(), status.end() - 1), 0, 0x41, false},
        {"another code", ack, 0, 0x41, false},
        {"noise before it", Join({Hex("00 F1 F2 41 13"), status}), 0, 0x41, true},
        {"behind another reply", Join({ack, status}), 0, 0x41, true},
        {"an earlier reply before the point", Join({status, ack}), status.size(), 0x41, false},
        {"a later one after the point", Join({status, status}), status.size(), 0x41, true},
        {"held back by a false start", Join({falseStart, status}), 0, 0x41, false},
        {"checksum off by one", Join({Bytes(status.begin(), status.end() - 2), {uint8_t(status[10] + 1), 0xF2}}), 0,
         0x41, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsReply(c.bytes.data(), c.bytes.size(), c.from, c.code), c.holds) << c.what;
    // A null pointer yields false even when the length given is not 0.
    EXPECT_FALSE(HoldsReply(nullptr, 12, 0, 0x41));
}
