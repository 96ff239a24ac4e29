/*
 * Drives CControllerModel through its boot loader with byte chunks and simulated milliseconds
 * passed to Receive, so no test waits in real time. Four entry bytes switch the model from reading
 * frames to reading length-prefixed blocks; a quiet line or LeaveBootLoader switches it back. A
 * script of replies is used up first by the entry request and then by the blocks, and once it is
 * empty the answer is 11. Later tests cut an upload short and switch the power, so the state left
 * by earlier calls and rising times matter.
 */
#include "sim/ControllerModel.h"
#include "tests/sim/SimTestBytes.h"
#include <gtest/gtest.h>

namespace {

const std::vector<uint8_t> kEntry = {0xFE, 0xC0, 0x40, 0xFD};

// Builds a block as the boot loader reads it: a two-byte length, high byte first, then that many
// fill bytes. Block(300, 0x5A) starts with 01 2C and is 302 bytes long. Keep the payload at 65535
// or less, since the casts drop higher length bits while the insert still adds every byte.
std::vector<uint8_t> Block(size_t payload, uint8_t fill)
{
    std::vector<uint8_t> b = {uint8_t(payload >> 8), uint8_t(payload & 0xFF)};
    b.insert(b.end(), payload, fill);
    return b;
}

} // namespace

TEST(BootLoader, EntryRequestIsAcknowledgedAndBlocksAreRecorded)
{
    CControllerModel m;
    EXPECT_EQ(HexText(Joined(m.Receive(kEntry, 0))), "11");
    EXPECT_TRUE(m.InBootLoader());
    EXPECT_EQ(m.BootEntries(), 1u);
    // F1 and FE are the first bytes of a frame and of the entry request, so these payloads show
    // that the model follows the length prefix and searches a block for neither. A block of length
    // 0 is answered and recorded too.
    std::vector<uint8_t> b0 = Block(256, 0xF1), b1 = Block(0, 0), b2 = Block(3, 0xFE);
    EXPECT_EQ(HexText(Joined(m.Receive(b0, 1))), "11");
    EXPECT_EQ(HexText(Joined(m.Receive(b1, 2))), "11");
    EXPECT_EQ(HexText(Joined(m.Receive(b2, 3))), "11");
    auto accepted = m.AcceptedBootBlocks();
    ASSERT_EQ(accepted.size(), 3u);
    EXPECT_EQ(accepted[0], b0); // length prefix included, byte-exact
    EXPECT_EQ(accepted[0].size(), 258u);
    EXPECT_EQ(accepted[1], b1);
    EXPECT_EQ(accepted[2], b2);
    EXPECT_TRUE(m.Frames().empty()); // frame bytes inside blocks are no frames
}

TEST(BootLoader, BlockSplitIntoPiecesIsAnsweredOnceComplete)
{
    CControllerModel m;
    m.Receive(kEntry, 0);
    std::vector<uint8_t> b = Block(300, 0x5A);
    EXPECT_TRUE(m.Receive(b.data(), 1, 1).empty()); // half a length prefix
    // The pieces are 1, 150 and 151 of 302 bytes, so one cut falls inside the prefix 01 2C and the
    // other inside the payload.
    EXPECT_TRUE(m.Receive(b.data() + 1, 150, 2).empty());
    EXPECT_EQ(HexText(Joined(m.Receive(b.data() + 151, b.size() - 151, 3))), "11");
    ASSERT_EQ(m.BootBlocks().size(), 1u);
    EXPECT_EQ(m.BootBlocks()[0].bytes, b);
}

TEST(BootLoader, TwoBlocksInOneChunkGetTwoAnswers)
{
    CControllerModel m;
    m.Receive(kEntry, 0);
    std::vector<uint8_t> two = Block(2, 1);
    std::vector<uint8_t> second = Block(1, 2);
    // The chunk is 00 02 01 01 00 01 02; parsing has to go on after the first block's last byte
    // within the same call.
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(HexText(Joined(m.Receive(two, 1))), "11 11");
}

TEST(BootLoader, ScriptAnswersInOrderThenAcknowledges)
{
    CControllerModel m;
    // The entry request takes the first reply, so the acknowledge in second place belongs to b0.
    m.SetBootScript(
        {SimBootReply::Refusal(0x22), SimBootReply::Acknowledge(), SimBootReply::Silence(), SimBootReply::Refusal()});
    EXPECT_EQ(HexText(Joined(m.Receive(kEntry, 0))), "22"); // the entry request's answer
    std::vector<uint8_t> b0 = Block(4, 0xA0), b1 = Block(4, 0xA1);
    EXPECT_EQ(HexText(Joined(m.Receive(b0, 1))), "11");
    EXPECT_EQ(HexText(Joined(m.Receive(b1, 2))), "");   // silence
    EXPECT_EQ(HexText(Joined(m.Receive(b1, 3))), "00"); // refusal
    EXPECT_EQ(HexText(Joined(m.Receive(b1, 4))), "11"); // script used up
    // Refused and silent blocks are recorded with their outcome as well. b1 was sent three times
    // and got silence, 00 and 11, so it appears three times here but once among the accepted
    // blocks.
    ASSERT_EQ(m.BootBlocks().size(), 4u);
    EXPECT_TRUE(m.BootBlocks()[1].silent);
    EXPECT_EQ(m.BootBlocks()[2].reply, 0x00);
    auto accepted = m.AcceptedBootBlocks();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0], b0);
    EXPECT_EQ(accepted[1], b1);
}

TEST(BootLoader, LeavingItReadsFramesAgain)
{
    CControllerModel m;
    m.Receive(kEntry, 0);
    m.LeaveBootLoader();
    EXPECT_FALSE(m.InBootLoader());
    // In the boot loader F1 41 would be taken as a length; the 30-byte identity reply shows that
    // frames are being read again.
    EXPECT_EQ(Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 1)).size(), 30u);
}

TEST(BootLoader, LeavesByItselfAfterAQuietLine)
{
    CControllerModel m;
    // The limit runs from the last block at 1000, not from the entry at 0, or the model would
    // already have left at 2499.
    m.SetBootIdleExitMs(1500);
    m.Receive(kEntry, 0);
    m.Receive(Block(1, 7), 1000);
    // 1499 ms later: still the boot loader, which reads an identity request as a huge block.
    CControllerModel stays = m;
    // F1 41 as a length is 61761, so six bytes complete nothing. A copy takes this probe because
    // the bytes would leave m with a half-read block and a newer last-byte time.
    EXPECT_TRUE(stays.Receive(Bytes("F1 41 00 26 67 F2"), 2499).empty());
    EXPECT_TRUE(stays.InBootLoader());
    // Over 1500 ms later: the application runs again and answers.
    EXPECT_EQ(Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 2501)).size(), 30u);
    EXPECT_FALSE(m.InBootLoader());
}

// The identity's version bytes (the last four of its payload, before checksum and end byte)
// after an upload that ended as the case says.
TEST(BootLoader, TheVersionAfterAnUpgradeIsReportedOnlyAfterBlocksWereAcceptedAndItLeftByItself)
{
    const struct {
        const char* name;
        // The entry request uses the first reply, so three replies cover the entry and two blocks.
        std::vector<SimBootReply> script;
        size_t blocks;
        // Ends the boot loader by LeaveBootLoader instead of by the quiet time before 5000. The
        // refused case needs it, because a refusal keeps the model in the boot loader past its
        // usual quiet time.
        bool leftByTest;
        const char* version;
    } cases[] = {
        {"completed", {}, 2, false, "02 05 07 00"},
        {"entered only", {}, 0, false, "02 05 06 01"},
        {"left by the test", {}, 2, true, "02 05 06 01"},
        {"last block refused",
         {SimBootReply::Acknowledge(), SimBootReply::Acknowledge(), SimBootReply::Refusal()},
         2,
         true,
         "02 05 06 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CControllerModel m;
        m.SetFirmwareAfterUpgrade(2, 5, 7, 0);
        m.SetBootScript(c.script);
        m.Receive(kEntry, 0);
        // Blocks arrive at 10 and 20 ms, close enough together that the quiet time cannot run out
        // between them.
        for (size_t i = 0; i < c.blocks; ++i) m.Receive(Block(4, uint8_t(i)), 10.0 * double(i + 1));
        if (c.leftByTest) m.LeaveBootLoader();
        const std::vector<uint8_t> reply = Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 5000));
        ASSERT_EQ(reply.size(), 30u);
        // Four header bytes, 19 name bytes and the model code come first, which puts the version
        // at 24 to 27, the checksum at 28 and the end byte at 29.
        EXPECT_EQ(HexText(std::vector<uint8_t>(reply.begin() + 24, reply.begin() + 28)), c.version);
    }
}

TEST(BootLoader, StaysAfterARefusalOrSilenceAndSwallowsAKeepAlive)
{
    for (SimBootReply last : {SimBootReply::Refusal(0x00), SimBootReply::Silence()}) {
        CControllerModel m;
        // The acknowledge answers the entry, so the refusal or silence falls on the block and is
        // the model's last outcome.
        m.SetBootScript({SimBootReply::Acknowledge(), last});
        m.Receive(kEntry, 0);
        m.Receive(Block(1, 7), 100);
        // The program's keep-alive 3 s later goes into the stalled boot loader.
        EXPECT_TRUE(m.Receive(Bytes("F1 41 00 2A 00 6B F2"), 3100).empty());
        EXPECT_TRUE(m.InBootLoader());
        EXPECT_TRUE(m.Frames().empty());
    }
}

TEST(BootLoader, StuckIdleTimeLetsItLeaveAfterARefusal)
{
    CControllerModel m;
    // The second time is the limit after a refusal. The block came at 100, so 5101 is 5001 ms
    // later, just past it.
    m.SetBootIdleExitMs(2000, 5000);
    m.SetBootScript({SimBootReply::Acknowledge(), SimBootReply::Refusal()});
    m.Receive(kEntry, 0);
    m.Receive(Block(1, 7), 100);
    EXPECT_EQ(Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 5101)).size(), 30u);
    EXPECT_FALSE(m.InBootLoader());
}

TEST(BootLoader, ImageWithoutBlocksLeavesAfterTheAcknowledgedEntry)
{
    CControllerModel m;
    m.Receive(kEntry, 0);
    // With no block sent, the quiet time counts from the entry at 0, and the default limit has run
    // out by 2500.
    EXPECT_EQ(Joined(m.Receive(Bytes("F1 41 00 26 67 F2"), 2500)).size(), 30u);
}

TEST(BootLoader, IdleExitCanBeSwitchedOff)
{
    CControllerModel m;
    // Zero means no limit, not an immediate exit: even 1e9 ms later the identity request is taken
    // as block data.
    m.SetBootIdleExitMs(0);
    m.Receive(kEntry, 0);
    m.Receive(Bytes("F1 41 00 26 67 F2"), 1e9);
    EXPECT_TRUE(m.InBootLoader());
}

TEST(BootLoader, SecondEntryRequestStartsAfresh)
{
    CControllerModel m;
    m.SetBootScript({SimBootReply::Acknowledge(), SimBootReply::Refusal(0x01), SimBootReply::Acknowledge()});
    m.Receive(kEntry, 0);
    m.Receive(Block(1, 1), 1);
    // Read as a block, FE C0 would announce 65216 payload bytes. The model recognises the entry
    // request before that and answers it.
    EXPECT_EQ(HexText(Joined(m.Receive(kEntry, 2))), "11");
    EXPECT_EQ(m.BootEntries(), 2u);
    // The refused block of the first round stays on record, and the second entry request is not
    // added as a block.
    EXPECT_EQ(m.BootBlocks().size(), 1u);
}

TEST(BootLoader, EntryBytesInsideAFrameDoNotEnterIt)
{
    CControllerModel m;
    // A block write whose data are the entry request's four bytes.
    std::vector<uint8_t> write = CControllerModel::MakeFrame(0x28, Bytes("40 00 00 00 04 00 FE C0 40 FD"));
    // The payload is offset 40 and length 4, low byte first, then the data. Seven bytes is the
    // size of the write's answer, F1 41 00 48 00 09 F2.
    EXPECT_EQ(Joined(m.Receive(write, 0)).size(), 7u);
    EXPECT_FALSE(m.InBootLoader());
    EXPECT_EQ(m.Settings()[64], 0xFE);
}

TEST(BootLoader, EntryRequestAfterGarbageOrSplitIsFound)
{
    CControllerModel m;
    // The match has to survive between calls: the garbage is passed over and FE C0 is held until
    // 40 FD completes it.
    EXPECT_TRUE(m.Receive(Bytes("00 13 FE C0"), 0).empty());
    EXPECT_EQ(HexText(Joined(m.Receive(Bytes("40 FD"), 1))), "11");
    EXPECT_TRUE(m.InBootLoader());

    CControllerModel n;
    n.Receive(Bytes("FE C0 41"), 0); // not the entry request after all
    EXPECT_FALSE(n.InBootLoader());
    // Once 41 rules out a match, the two held bytes count as dropped along with it.
    EXPECT_EQ(n.DroppedBytes(), 3u);
}

TEST(BootLoader, EnterBootLoaderFromATestSendsNothing)
{
    CControllerModel m;
    m.EnterBootLoader(0);
    EXPECT_TRUE(m.InBootLoader());
    EXPECT_EQ(HexText(Joined(m.Receive(Block(0, 0), 1))), "11");
}

struct ScriptCase {
    const char* text;
    bool ok;
    const char* bytes; // answers, "--" for silence
};

class BootScriptText : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(BootScriptText, Parses)
{
    // The list starts with one silence to show what parsing does to it. A failed parse leaves it
    // alone, hence "--" in the failing cases; a successful one replaces it, so an empty text gives
    // an empty list.
    std::vector<SimBootReply> s = {SimBootReply::Silence()};
    ASSERT_EQ(CControllerModel::ParseBootScript(GetParam().text, s), GetParam().ok) << GetParam().text;
    std::string got;
    for (const auto& r : s) {
        if (!got.empty()) got += ' ';
        got += r.kind == SimBootReply::Silent ? std::string("--") : HexText({r.byte});
        if (r.delayMs) got += "@" + std::to_string(r.delayMs);
        if (r.kind == SimBootReply::Ack) {
            EXPECT_EQ(r.byte, 0x11);
        }
    }
    EXPECT_EQ(got, GetParam().bytes);
}

// Items are words, letters or numbers in hex or decimal (17 gives 11), split by commas or spaces,
// with a count before * and a delay after @. In 2*0x05@10 both copies get the delay. One bad item
// fails the whole text, even after a good one.
INSTANTIATE_TEST_SUITE_P(Texts, BootScriptText,
                         ::testing::Values(ScriptCase{"ack,refuse,silent", true, "11 00 --"},
                                           ScriptCase{"A R S nak", true, "11 00 -- 00"},
                                           ScriptCase{"0x22, 17, 0x11", true, "22 11 11"},
                                           ScriptCase{"3*ack,2*0x05", true, "11 11 11 05 05"}, ScriptCase{"", true, ""},
                                           ScriptCase{"ack,bogus", false, "--"}, ScriptCase{"0x100", false, "--"},
                                           ScriptCase{"0*ack", false, "--"}, ScriptCase{"*ack", false, "--"},
                                           ScriptCase{"ack@5000,2*0x05@10", true, "11@5000 05@10 05@10"},
                                           ScriptCase{"ack@", false, "--"}, ScriptCase{"ack@soon", false, "--"}));

TEST(BootLoader, ALateAcknowledgeComesAfterItsDelay)
{
    CControllerModel m;
    m.SetBootScript({SimBootReply::Acknowledge(), SimBootReply::AcknowledgeAfter(5000)});
    m.Receive(Bytes("FE C0 40 FD"), 0);
    const std::vector<SimOutput> out = m.Receive(Block(3, 7), 1);
    ASSERT_EQ(out.size(), 1u);
    // The delay is handed to the caller with the output; the model itself does not wait.
    EXPECT_EQ(out[0].delayMs, 5000u);
    EXPECT_EQ(HexText(out[0].bytes), "11");
}

// ---- Power and the application: a controller whose upload was cut short ----

namespace {

const char kIdentityRequest[] = "F1 41 00 26 67 F2";

// An image of two blocks of 16 payload bytes (36 bytes), the first accepted, then the line cut.
CControllerModel CutAfterTheFirstBlock()
{
    CControllerModel m;
    // Length prefixes count: 2 * (2 + 16) = 36. Against this size the model can tell that one
    // accepted block is not a whole application.
    m.SetBootImageBytes(36);
    // An unfinished block is forgotten after 500 ms without bytes, so that a later entry request
    // is not swallowed as its data.
    m.SetBootReadTimeoutMs(500);
    m.Receive(kEntry, 0);
    m.Receive(Block(16, 1), 10);
    return m;
}

} // namespace

TEST(BootLoader, AnUploadCutShortLeavesItInTheBootLoaderAnsweringNoFrame)
{
    CControllerModel m = CutAfterTheFirstBlock();
    EXPECT_FALSE(m.ApplicationWhole());
    EXPECT_TRUE(m.Receive(Bytes(kIdentityRequest), 5000).empty()) << "the quiet line after an acknowledge";
    EXPECT_TRUE(m.InBootLoader());
    m.PowerOff();
    m.PowerOn(6000);
    EXPECT_TRUE(m.InBootLoader()) << "the application is not whole";
    EXPECT_TRUE(m.Receive(Bytes(kIdentityRequest), 6100).empty());
    // The frame is forgotten once its bytes stop: the entry request after it is answered.
    EXPECT_EQ(HexText(Joined(m.Receive(kEntry, 7000))), "11");
    // Both blocks are sent again after the new entry, not just the missing second one.
    m.Receive(Block(16, 1), 7010);
    m.Receive(Block(16, 2), 7020);
    EXPECT_TRUE(m.ApplicationWhole());
    // 2080 ms after the last block the default quiet time is over, and now that the image is
    // complete it does start the application.
    EXPECT_EQ(Joined(m.Receive(Bytes(kIdentityRequest), 9100)).size(), 30u) << "restarted after the last block";
}

TEST(BootLoader, ABootLoaderThatListensOnlyAMomentAfterPowerOn)
{
    CControllerModel m = CutAfterTheFirstBlock();
    // Power-on at 1000 plus 3000 gives a window up to 4000, so an entry at 3900 is in time and one
    // at 4100 is too late.
    m.SetBootListenMs(3000);
    m.PowerOff();
    EXPECT_TRUE(m.Receive(kEntry, 100).empty()) << "switched off";
    m.PowerOn(1000);
    EXPECT_TRUE(m.Listening());
    EXPECT_TRUE(m.Receive(Bytes(kIdentityRequest), 1100).empty()) << "no application runs yet";
    EXPECT_EQ(HexText(Joined(m.Receive(kEntry, 3900))), "11") << "inside the moment";
    EXPECT_TRUE(m.InBootLoader());

    // Missed: an application that is not whole goes quiet until the next power-on.
    CControllerModel late = CutAfterTheFirstBlock();
    late.SetBootListenMs(3000);
    late.PowerOn(1000);
    EXPECT_TRUE(late.Receive(kEntry, 4100).empty());
    EXPECT_TRUE(late.Receive(Bytes(kIdentityRequest), 4200).empty());
    // PoweredOn turns false here though nobody called PowerOff, so it also tells that the
    // controller has gone quiet.
    EXPECT_FALSE(late.PoweredOn());
    late.PowerOn(5000);
    EXPECT_EQ(HexText(Joined(late.Receive(kEntry, 5100))), "11");

    // Missed with a whole application: it starts and answers frames.
    CControllerModel whole;
    whole.SetBootListenMs(3000);
    whole.PowerOn(0);
    EXPECT_EQ(Joined(whole.Receive(Bytes(kIdentityRequest), 3500)).size(), 30u);
}
