/*
 * Feeds requests, damaged bytes and partial chunks to CControllerModel and compares its replies,
 * settings, status and records. A valid request is cut out of the stream, recorded, applied to the
 * settings block or the status, and answered; the faults tested here alter the answer but not the
 * effect. A frame is F1 41 00, a code, the payload, a checksum and F2. The checksum is the low
 * seven bits of the sum from 41 to the end of the payload, so 41 + 41 = 82 hex gives 02. State
 * carries over between calls, so tests build their own models.
 */
#include "sim/ControllerModel.h"
#include "tests/sim/SimTestBytes.h"
#include <gtest/gtest.h>

namespace {

// The default identity reply: "SIM-8CH-FODN", model code 0x38, firmware 2.5.6.1.
const char* const kIdentityReply =
    "F1 41 00 46 53 49 4D 2D 38 43 48 2D 46 4F 44 4E 00 00 00 00 00 00 00 38 02 05 06 01 7A F2";

// Sends one request given as hex text and joins all output pieces into hex text. Silence gives an
// empty string, and delays are lost, so tests of timing call Receive directly. The default time 0
// suits requests that do not depend on the clock.
std::string Answer(CControllerModel& m, const std::string& request, double t = 0)
{
    return HexText(Joined(m.Receive(Bytes(request), t)));
}

} // namespace

// ---- The example requests, answered byte-exact ----

struct ExampleCase {
    const char* name;
    const char* request;
    const char* reply;
};

class ExampleRequest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleRequest, IsAnsweredByteExact)
{
    CControllerModel m;
    EXPECT_EQ(Answer(m, GetParam().request), GetParam().reply);
    // The record must hold the request as sent, including its checksum and end byte.
    ASSERT_EQ(m.Frames().size(), 1u);
    EXPECT_EQ(HexText(m.Frames()[0].bytes), GetParam().request);
}

// Payloads matter as much as codes: 2A with 00 is the keep-alive and 2A with 02 the factory reset,
// and both get the same 4A answer. The lambda turns the case name into the test name, so names
// must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandTable, ExampleRequest,
    ::testing::Values(ExampleCase{"Identity", "F1 41 00 26 67 F2", kIdentityReply},
                      ExampleCase{"KeepAlive", "F1 41 00 2A 00 6B F2", "F1 41 00 4A 0B F2"},
                      ExampleCase{"FactoryReset", "F1 41 00 2A 02 6D F2", "F1 41 00 4A 0B F2"},
                      ExampleCase{"ChannelOneOn", "F1 41 00 23 00 01 00 01 66 F2",
                                  "F1 41 00 41 00 00 00 00 00 01 03 F2"},
                      ExampleCase{"WriteSystemId7", "F1 41 00 28 11 00 00 00 01 00 07 02 F2", "F1 41 00 48 00 09 F2"},
                      ExampleCase{"Status", "F1 41 00 21 00 62 F2", "F1 41 00 41 00 00 00 00 00 00 02 F2"}),
    [](const ::testing::TestParamInfo<ExampleCase>& i) { return std::string(i.param.name); });

TEST(ControllerModel, SettingsReadAnswersTheWholeBlock)
{
    CControllerModel m;
    // Offset 0 and length 7F, both low byte first, ask for all 127 bytes. The reply repeats these
    // six bytes before the data: 4 + 6 + 127 + 2 = 139.
    std::vector<uint8_t> reply = Joined(m.Receive(Bytes("F1 41 00 27 00 00 00 00 7F 00 67 F2"), 0));
    ASSERT_EQ(reply.size(), 139u);
    EXPECT_EQ(HexText(std::vector<uint8_t>(reply.begin(), reply.begin() + 10)), "F1 41 00 47 00 00 00 00 7F 00");
    CControllerModel::Block block = CControllerModel::DefaultSettings();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reply.begin() + 10));
    EXPECT_EQ(reply[137], 0x73); // checksum worked out by hand over the default block
    EXPECT_EQ(reply[138], 0xF2);
}

TEST(ControllerModel, DefaultBlockHoldsTheFactorySettings)
{
    CControllerModel::Block b = CControllerModel::DefaultSettings();
    EXPECT_EQ(b[17], 1);             // system id
    EXPECT_EQ(b[18], 3);             // push time
    // Each channel has three bytes from offset 32, with the on delay second and the off delay
    // third. Channel 8 therefore has its off delay at 32 + 21 + 2 = 55.
    EXPECT_EQ(b[32 + 1], 1);         // channel 1 on delay
    EXPECT_EQ(b[32 + 3 * 7 + 2], 1); // channel 8 off delay
    EXPECT_EQ(HexText(std::vector<uint8_t>(b.begin() + 64, b.begin() + 70)), "02 1A 2B 3C 4D 5E");
    EXPECT_EQ(HexText(std::vector<uint8_t>(b.begin() + 71, b.begin() + 83)), "C0 A8 00 64 C0 A8 00 01 FF FF FF 00");
    EXPECT_EQ(b[112], 0);
}

TEST(ControllerModel, BlockReadAnswersAnyRangeInsideTheBlock)
{
    CControllerModel m;
    uint8_t ip[4] = {10, 1, 2, 3};
    // 71 is 47 hex, the offset that the read below asks for.
    m.SetSettings(ip, 4, 71);
    EXPECT_EQ(Answer(m, HexText(CControllerModel::MakeFrame(0x27, Bytes("47 00 00 00 04 00")))),
              HexText(CControllerModel::MakeFrame(0x47, Bytes("47 00 00 00 04 00 0A 01 02 03"))));
    // The last byte, and an empty range at the end.
    EXPECT_EQ(Joined(m.Receive(CControllerModel::MakeFrame(0x27, Bytes("7E 00 00 00 01 00")), 0)).size(), 13u);
    // Offset 127 with length 0 ends exactly at the block's end and is valid, so the reply has just
    // its 12 fixed bytes.
    EXPECT_EQ(Joined(m.Receive(CControllerModel::MakeFrame(0x27, Bytes("7F 00 00 00 00 00")), 0)).size(), 12u);
}

TEST(ControllerModel, BlockReadOutsideTheBlockIsNotAnswered)
{
    CControllerModel m;
    // The ranges are one byte too long, 126 + 2 past 127, an empty one that starts at 128, and one
    // whose offset is large only in its highest byte. The last would pass if the model looked at
    // the low offset bytes alone.
    for (const char* payload : {"00 00 00 00 80 00", "7E 00 00 00 02 00", "80 00 00 00 00 00", "00 00 00 01 01 00"})
        EXPECT_EQ(Answer(m, HexText(CControllerModel::MakeFrame(0x27, Bytes(payload)))), "") << payload;
    EXPECT_EQ(m.Frames().size(), 4u); // still recorded
}

TEST(ControllerModel, BlockWriteIsAppliedAndAcknowledged)
{
    CControllerModel m;
    std::vector<uint8_t> area(29);
    // Rising values from 80 make a shifted or swapped byte visible. The 29 bytes fill offsets 64
    // to 92.
    for (size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(0x80 + i);
    std::vector<uint8_t> payload = Bytes("40 00 00 00 1D 00");
    payload.insert(payload.end(), area.begin(), area.end());
    EXPECT_EQ(Answer(m, HexText(CControllerModel::MakeFrame(0x28, payload))), "F1 41 00 48 00 09 F2");
    EXPECT_TRUE(std::equal(area.begin(), area.end(), m.Settings().begin() + 64));
    // The neighbours on both sides, 63 and 93, must keep their zeros.
    EXPECT_EQ(m.Settings()[63], 0);
    EXPECT_EQ(m.Settings()[93], 0);
}

TEST(ControllerModel, BlockWriteOutsideTheBlockIsRefusedAndChangesNothing)
{
    CControllerModel m;
    CControllerModel::Block before = m.Settings();
    std::string reply = Answer(m, HexText(CControllerModel::MakeFrame(0x28, Bytes("7E 00 00 00 02 00 AA BB"))));
    // Unlike a read outside the block, a write gets an answer: code 48 with 01 in place of 00. No
    // part of it is applied, not even the byte at 126 that would fit.
    EXPECT_EQ(reply, HexText(CControllerModel::MakeFrame(0x48, {0x01})));
    EXPECT_EQ(m.Settings(), before);
}

TEST(ControllerModel, FactoryResetRestoresTheFactoryBlock)
{
    CControllerModel m;
    // Writes 7 to offset 11 hex, which is 17, so the reset has something to undo.
    Answer(m, "F1 41 00 28 11 00 00 00 01 00 07 02 F2");
    ASSERT_EQ(m.Settings()[17], 7);
    Answer(m, "F1 41 00 2A 02 6D F2");
    EXPECT_EQ(m.Settings(), CControllerModel::DefaultSettings());

    // A test may give its own factory image.
    CControllerModel::Block factory{};
    factory[17] = 42;
    m.SetFactorySettings(factory);
    // The reset copies whatever factory block is set at that moment, so the same request now gives
    // 42.
    Answer(m, "F1 41 00 2A 02 6D F2");
    EXPECT_EQ(m.Settings()[17], 42);
}

TEST(ControllerModel, KeepAliveChangesNothing)
{
    CControllerModel m;
    Answer(m, "F1 41 00 28 11 00 00 00 01 00 07 02 F2");
    // It shares code 2A with the factory reset, so a model that ignored the payload would set the
    // id back to 1 here.
    Answer(m, "F1 41 00 2A 00 6B F2");
    EXPECT_EQ(m.Settings()[17], 7);
}

// ---- Switching: the state changes and a fresh status comes back ----

TEST(ControllerModel, ChannelRequestSwitchesOnlyTheMaskedChannels)
{
    CControllerModel m;
    m.SetChannelStates(0x0C); // channels 3 and 4 on
    // mask 0x85 (channels 1, 3, 8), value 0x80: 8 on, 1 and 3 off
    Answer(m, HexText(CControllerModel::MakeFrame(0x23, Bytes("08 05 08 00"))));
    // The request carries mask and value as nibbles, channels 5 to 8 before 1 to 4. Unmasked bits
    // stay: 0C without 85 leaves 08, and adding 80 gives 88.
    EXPECT_EQ(m.ChannelStates(), 0x88);
    EXPECT_EQ(m.GetStatus()[4], 0x08); // channels 5..8
    EXPECT_EQ(m.GetStatus()[5], 0x08); // channels 1..4
}

TEST(ControllerModel, ChannelRequestAnswersTheNewStatus)
{
    CControllerModel m;
    // The 21 in byte 3 stands for state that switching must not touch; it has to come back
    // unchanged beside the new channel bit.
    m.SetStatus({0x00, 0, 0, 0x21, 0x00, 0x00});
    std::string reply = Answer(m, HexText(CControllerModel::MakeFrame(0x23, Bytes("08 00 08 00"))));
    EXPECT_EQ(reply, HexText(CControllerModel::MakeFrame(0x41, Bytes("00 00 00 21 08 00"))));
}

TEST(ControllerModel, BypassOnAndOff)
{
    CControllerModel m;
    // 44 sets bit 04 of status byte 0 and 40 clears it. The unknown 12 in between is sent while
    // the bit is set, so a wrong clear would show.
    Answer(m, HexText(CControllerModel::MakeFrame(0x32, {0x44})));
    EXPECT_EQ(m.GetStatus()[0], 0x04);
    Answer(m, HexText(CControllerModel::MakeFrame(0x32, {0x12}))); // no such request: unchanged
    EXPECT_EQ(m.GetStatus()[0], 0x04);
    std::string reply = Answer(m, HexText(CControllerModel::MakeFrame(0x32, {0x40})));
    EXPECT_EQ(m.GetStatus()[0], 0x00);
    EXPECT_EQ(reply, "F1 41 00 41 00 00 00 00 00 00 02 F2");
}

TEST(ControllerModel, RunSwitchesTheSequencedChannelsAndLeavesManualOnes)
{
    CControllerModel m;
    uint8_t manual = 2;
    // The first of a channel's three bytes is its mode, and 2 takes the channel out of the
    // sequence.
    m.SetSettings(&manual, 1, 32 + 3 * 1); // channel 2 manual
    std::string reply = Answer(m, HexText(CControllerModel::MakeFrame(0x22, {0x01})));
    // Bit 01 of byte 0 means running. The channels come back as 0F 0D, all eight except bit 1 of
    // the low nibble, which is channel 2.
    EXPECT_EQ(reply, HexText(CControllerModel::MakeFrame(0x41, Bytes("01 00 00 00 0F 0D"))));
    m.SetStatus({0x41, 0, 0, 0, 0x0F, 0x0F}); // blinking, channel 2 switched on by hand
    Answer(m, HexText(CControllerModel::MakeFrame(0x22, {0x00})));
    EXPECT_EQ(m.GetStatus()[0], 0x00);
    // Stopping clears the running and blinking bits and the sequenced channels, but channel 2
    // stays on because it is manual.
    EXPECT_EQ(m.ChannelStates(), 0x02);
}

// ---- Identity ----

TEST(ControllerModel, IdentityCarriesNameCodeAndVersion)
{
    CControllerModel m;
    m.SetModelName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); // cut to 19 characters
    m.SetModelCode(0x7E);
    m.SetFirmwareVersion(2, 5, 6, 0);
    std::vector<uint8_t> reply = Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 0));
    ASSERT_EQ(reply.size(), 30u);
    EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 23), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(reply[23], 0x7E);
    EXPECT_EQ(HexText(std::vector<uint8_t>(reply.begin() + 24, reply.begin() + 28)), "02 05 06 00");
    // Checksum takes the whole frame and its full length of 30; it leaves out the start byte, the
    // checksum's own place and the end byte itself.
    EXPECT_EQ(reply[28], CControllerModel::Checksum(reply.data(), 30));
    EXPECT_EQ(m.ModelName(), "ABCDEFGHIJKLMNOPQRS");

    // A shorter name after a long one shows that the rest of the field is filled with zeros and
    // keeps no letters of the old name. The model code stays at 7E.
    m.SetModelName("FOD");
    reply = Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 0));
    EXPECT_EQ(HexText(std::vector<uint8_t>(reply.begin() + 4, reply.begin() + 24)),
              "46 4F 44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7E");
}

// ---- Frame cutting ----

struct CutCase {
    const char* name;
    const char* input;
    size_t replies; // frames answered
    size_t dropped; // bytes dropped
};

class FrameCutting : public ::testing::TestWithParam<CutCase> {};

// Checks that every input byte is accounted for, either in a recorded frame or in the dropped
// count.
TEST_P(FrameCutting, FindsOnlyValidRequests)
{
    CControllerModel m;
    std::vector<uint8_t> out = Joined(m.Receive(Bytes(GetParam().input), 0));
    // A keep-alive reply is six bytes long, so the output size gives the number of answers.
    EXPECT_EQ(out.size(), GetParam().replies * 6); // every case asks for keep-alives only
    EXPECT_EQ(m.Frames().size(), GetParam().replies);
    EXPECT_EQ(m.DroppedBytes(), GetParam().dropped);
}

// After a false start the search goes on at the next byte, not after the whole candidate, which is
// how the frame inside a rejected one is found with 4 bytes dropped. F9 01 is a length of 505; the
// model gives up at once instead of waiting for that much data, so those 10 bytes are dropped and
// the keep-alive is answered.
INSTANTIATE_TEST_SUITE_P(Garbage, FrameCutting,
                         ::testing::Values(CutCase{"GarbageBeforeAFrame", "00 13 F2 77 F1 41 00 2A 00 6B F2", 1, 4},
                                           CutCase{"ChecksumOffByOne", "F1 41 00 2A 00 6C F2", 0, 7},
                                           CutCase{"WrongEndByte", "F1 41 00 2A 00 6B F3", 0, 7},
                                           CutCase{"WrongAddressByte", "F1 42 00 2A 00 6B F2", 0, 7},
                                           CutCase{"NonZeroThirdByte", "F1 41 01 2A 01 6C F2", 0, 7},
                                           CutCase{"UnknownCode", "F1 41 00 42 43 F2", 0, 6},
                                           CutCase{"ReplyCodeIsNoRequest", "F1 41 00 4A 0B F2", 0, 6},
                                           CutCase{"FrameInsideARejectedOne", "F1 41 00 2A F1 41 00 2A 00 6B F2", 1, 4},
                                           CutCase{"TwoFramesInOneChunk", "F1 41 00 2A 00 6B F2 F1 41 00 2A 00 6B F2",
                                                   2, 0},
                                           CutCase{"OverlongWriteIsAFalseStart",
                                                   "F1 41 00 28 00 00 00 00 F9 01 F1 41 00 2A 00 6B F2", 1, 10}),
                         [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

TEST(ControllerModel, RequestSplitIntoSingleBytesIsAnsweredOnItsLastByte)
{
    CControllerModel m;
    std::vector<uint8_t> req = Bytes("F1 41 00 28 11 00 00 00 01 00 07 02 F2");
    // Stops before the last byte, which is sent separately so that its answer and time can be
    // checked.
    for (size_t i = 0; i + 1 < req.size(); ++i) EXPECT_TRUE(m.Receive(&req[i], 1, double(i)).empty()) << "byte " << i;
    std::vector<SimOutput> out = m.Receive(&req.back(), 1, 100);
    EXPECT_EQ(HexText(Joined(out)), "F1 41 00 48 00 09 F2");
    ASSERT_EQ(m.Frames().size(), 1u);
    // A frame gets the time of the byte that completes it, not of its first byte at 0.
    EXPECT_EQ(m.Frames()[0].timeMs, 100);
    // There is one raw chunk for each Receive call, so 13 single bytes give 13 chunks.
    EXPECT_EQ(m.RawChunks().size(), req.size());
    EXPECT_EQ(m.RawBytes(), req);
    EXPECT_EQ(m.DroppedBytes(), 0u);
}

TEST(ControllerModel, RecordsFramesInOrderWithTheirTimes)
{
    CControllerModel m;
    m.Receive(Bytes("F1 41 00 26 67 F2"), 10);
    m.Receive(Bytes("55 F1 41 00 2A 00 6B F2"), 20.5);
    m.Receive(Bytes("F1 41 00 21 00 62 F2"), 30);
    ASSERT_EQ(m.Frames().size(), 3u);
    EXPECT_EQ(m.Frames()[0].code, 0x26);
    EXPECT_EQ(m.Frames()[1].code, 0x2A);
    EXPECT_EQ(m.Frames()[1].timeMs, 20.5);
    EXPECT_EQ(m.Frames()[2].code, 0x21);
    // The raw record keeps the garbage byte 55 as well, which makes the second chunk 8 bytes
    // rather than 7.
    EXPECT_EQ(m.RawBytes().size(), 6u + 8u + 7u);
    m.ClearRecords();
    EXPECT_TRUE(m.Frames().empty());
    EXPECT_TRUE(m.RawBytes().empty());
}

TEST(ControllerModel, ExampleRequestsCarryTheChecksumOfTheirBytes)
{
    for (const char* f :
         {"F1 41 00 26 67 F2", "F1 41 00 2A 00 6B F2", "F1 41 00 2A 02 6D F2", "F1 41 00 27 00 00 00 00 7F 00 67 F2",
          "F1 41 00 23 00 01 00 01 66 F2", "F1 41 00 28 11 00 00 00 01 00 07 02 F2"}) {
        std::vector<uint8_t> b = Bytes(f);
        EXPECT_EQ(CControllerModel::Checksum(b.data(), b.size()), b[b.size() - 2]) << f;
    }
    // A null pointer gives 0 and is not read, even with a length of 3.
    EXPECT_EQ(CControllerModel::Checksum(nullptr, 3), 0);
}

// ---- Faults ----

TEST(ControllerModelFaults, SilenceForAllForSomeCodesAndForTheNextFrames)
{
    CControllerModel m;
    SimFaultOptions f;
    f.silent = true;
    m.SetFaults(f);
    EXPECT_EQ(Answer(m, "F1 41 00 26 67 F2"), "");

    // SetFaults replaces the earlier options, so starting from a fresh object switches off the
    // total silence.
    f = SimFaultOptions();
    f.silentCodes.set(0x2A);
    m.SetFaults(f);
    EXPECT_EQ(Answer(m, "F1 41 00 2A 00 6B F2"), "");
    EXPECT_EQ(Answer(m, "F1 41 00 26 67 F2"), kIdentityReply);

    f = SimFaultOptions();
    // The count runs down by one for each frame whatever its code, and the third request is
    // answered again.
    f.silentNext = 2;
    m.SetFaults(f);
    EXPECT_EQ(Answer(m, "F1 41 00 26 67 F2"), "");
    EXPECT_EQ(Answer(m, "F1 41 00 2A 00 6B F2"), "");
    EXPECT_EQ(Answer(m, "F1 41 00 26 67 F2"), kIdentityReply);
    EXPECT_EQ(m.Frames().size(), 6u); // silent or not, every frame is recorded
}

TEST(ControllerModelFaults, SilenceForOneRequestLeavesItsCommandCodeAnsweredAndItsEffect)
{
    CControllerModel m;
    CControllerModel::Block changed{};
    // Filled with a value unlike the factory block, so that the reset is visible although no reply
    // reports it.
    changed.fill(0x33);
    m.SetSettings(changed);
    SimFaultOptions f;
    // The whole frame is compared, not just its code, so the keep-alive with the same code 2A is
    // still answered.
    f.silentRequests.push_back(Bytes("F1 41 00 2A 02 6D F2")); // the factory reset
    m.SetFaults(f);
    EXPECT_EQ(Answer(m, "F1 41 00 2A 02 6D F2"), "");
    EXPECT_EQ(m.Settings(), m.FactorySettings()) << "the reset is still made";
    EXPECT_NE(Answer(m, "F1 41 00 2A 00 6B F2"), "") << "the keep-alive is answered";
}

TEST(ControllerModelFaults, SilentWriteIsStillApplied)
{
    CControllerModel m;
    SimFaultOptions f;
    f.silent = true;
    m.SetFaults(f);
    Answer(m, "F1 41 00 28 11 00 00 00 01 00 07 02 F2");
    // The fault holds back the reply alone. A sender that repeats an unanswered write repeats one
    // that has already taken effect.
    EXPECT_EQ(m.Settings()[17], 7);
}

TEST(ControllerModelFaults, LateSplitAndGarbageReplies)
{
    CControllerModel m;
    SimFaultOptions f;
    f.replyDelayMs = 300;
    f.splitPieceBytes = 4;
    f.splitPauseMs = 20;
    // The F1 in the garbage looks like the start of a frame, which a reader of the reply has to
    // recover from.
    f.garbageBefore = {0x00, 0xF1, 0x13};
    m.SetFaults(f);
    std::vector<SimOutput> out = m.Receive(Bytes("F1 41 00 2A 00 6B F2"), 0);
    // Garbage and reply are joined before splitting: 9 bytes give pieces of 4, 4 and 1, so the
    // first piece holds the garbage and the reply's F1.
    ASSERT_EQ(out.size(), 3u); // 3 garbage + 6 reply bytes in pieces of 4
    EXPECT_EQ(out[0].delayMs, 300u);
    // Later pieces carry only the pause after the piece before, not the 300 ms again.
    EXPECT_EQ(out[1].delayMs, 20u);
    EXPECT_EQ(out[2].delayMs, 20u);
    EXPECT_EQ(HexText(Joined(out)), "00 F1 13 F1 41 00 4A 0B F2");
}

TEST(ControllerModelFaults, RandomBytesBeforeTheReplyAreReproducible)
{
    SimFaultOptions f;
    f.randomBytesBefore = 16;
    f.randomSeed = 99;
    // Two models with the same seed must give the same bytes, so a failure seen with random
    // garbage can be repeated.
    CControllerModel a, b;
    a.SetFaults(f);
    b.SetFaults(f);
    std::vector<uint8_t> ra = Joined(a.Receive(Bytes("F1 41 00 2A 00 6B F2"), 0));
    std::vector<uint8_t> rb = Joined(b.Receive(Bytes("F1 41 00 2A 00 6B F2"), 0));
    // 16 random bytes plus the 6 of the keep-alive reply.
    ASSERT_EQ(ra.size(), 22u);
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(HexText(std::vector<uint8_t>(ra.begin() + 16, ra.end())), "F1 41 00 4A 0B F2");
}

TEST(ControllerModelFaults, CorruptChecksumIsOffByOne)
{
    CControllerModel m;
    SimFaultOptions f;
    f.corruptChecksum = true;
    m.SetFaults(f);
    EXPECT_EQ(Answer(m, "F1 41 00 2A 00 6B F2"), "F1 41 00 4A 0C F2");

    // Only the replies to one command code.
    CControllerModel one;
    SimFaultOptions g;
    // The choice goes by the request's code 21, not by the 41 that stands in the reply.
    g.corruptCodes.set(0x21);
    one.SetFaults(g);
    EXPECT_EQ(Answer(one, "F1 41 00 2A 00 6B F2"), "F1 41 00 4A 0B F2");
    const std::string status = Answer(one, "F1 41 00 21 00 62 F2");
    CControllerModel plain;
    const std::string right = Answer(plain, "F1 41 00 21 00 62 F2");
    ASSERT_EQ(status.size(), right.size());
    EXPECT_NE(status, right);
    // The last two bytes with the space before them are 6 characters, so the comparison covers
    // everything up to the checksum.
    EXPECT_EQ(status.substr(0, status.size() - 6), right.substr(0, right.size() - 6)) << "only the checksum differs";
}

TEST(ControllerModelFaults, ReplyByte2GoesIntoEveryReplyWithItsChecksum)
{
    CControllerModel m;
    SimFaultOptions f;
    // The byte is put in before the checksum is worked out, so the frame stays valid: 41 + 07 + 4A
    // = 92 hex, low seven bits 12.
    f.replyByte2 = 0x07;
    m.SetFaults(f);
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {"F1 41 00 2A 00 6B F2", "F1 41 07 4A 12 F2"},
        {"F1 41 00 28 11 00 00 00 01 00 07 02 F2", "F1 41 07 48 00 10 F2"},
        {"F1 41 00 21 00 62 F2", "F1 41 07 41 00 00 00 00 00 00 09 F2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Answer(m, c.request), c.reply) << c.request;
    // The identity and the block reply: byte 2 and the checksum differ, nothing else.
    CControllerModel faulty, plain;
    // Both models get the same requests in the same order, so the plain one supplies the expected
    // reply.
    faulty.SetFaults(f);
    for (const char* request : {"F1 41 00 26 67 F2", "F1 41 00 27 00 00 00 00 7F 00 67 F2"}) {
        std::vector<uint8_t> got = Joined(faulty.Receive(Bytes(request), 0));
        std::vector<uint8_t> right = Joined(plain.Receive(Bytes(request), 0));
        ASSERT_EQ(got.size(), right.size()) << request;
        EXPECT_EQ(got[2], 0x07) << request;
        EXPECT_EQ(got[got.size() - 2], CControllerModel::Checksum(got.data(), got.size())) << request;
        // Once the two bytes that may differ are copied over from the plain reply, comparing the
        // whole vectors shows any other change.
        got[2] = right[2];
        got[got.size() - 2] = right[right.size() - 2];
        EXPECT_EQ(got, right) << request;
    }
}
