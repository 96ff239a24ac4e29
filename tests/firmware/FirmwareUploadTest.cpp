// The upload engine's rules against a recording line and face: the quiet-line entry, one
// block per reply byte, the refusal limit, the silence watch, the keep-alive hold, a closed
// port and the interrupt; the recovery's repeated entry request and its first reply. The faces' own cases run end to end (tests/update, tests/cli).
#include "firmware/FirmwareUpload.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Compared as a whole write, which lets the tests tell an entry request from a block.
const Bytes kEntry = {0xFE, 0xC0, 0x40, 0xFD};

// The tests set the public flags to put the line into a state, then read back what the engine
// wrote and held. Nothing changes by itself except where closeOnWrite shuts the port.
class CFakeLine : public IUploadLine {
public:
    bool IsOpen() const override { return open; }
    bool RequestPending() const override { return requestPending; }
    bool ReceivedPending() const override { return receivedPending; }
    void ClearReceived() override
    {
        receivedPending = false;
        ++clears;
    }
    uint32_t Write(const uint8_t* bytes, uint32_t length) override
    {
        // Recorded before the fault flags are looked at, so a failed write counts in writes too.
        writes.emplace_back(bytes, bytes + length);
        // The port closes during the write, so this same call already returns 0.
        if (closeOnWrite) open = false;
        return open && !failWrites ? length : 0;
    }
    void HoldLine(bool hold) override
    {
        held = hold;
        // held keeps only the latest state; the list also shows whether the engine touched the
        // hold at all, and in which order.
        holdChanges.push_back(hold);
    }

    bool open = true;
    bool requestPending = false;
    bool receivedPending = false;
    bool failWrites = false;
    bool closeOnWrite = false;
    bool held = false;
    int clears = 0;
    std::vector<Bytes> writes;
    std::vector<bool> holdChanges;
};

// No clock runs behind this face. It stores the period the engine asked for, 0 meaning stopped,
// and the tests call OnTimer themselves, once per tick.
class CFakeFace : public IUploadFace {
public:
    void SetUploadTimer(unsigned periodMs) override { timer = periodMs; }
    void OnUploadEntered() override { ++entered; }
    void OnUploadProgress(uint32_t done, uint32_t) override { progress.push_back(done); }
    void OnUploadEnded(UploadOutcome outcome) override { ends.push_back(outcome); }

    unsigned timer = 0;
    int entered = 0;
    std::vector<uint32_t> progress;
    std::vector<UploadOutcome> ends;
};

// Blocks of these payload lengths, each filled with its own number, and the trailer.
void LoadImage(CAtmegaFw& fw, std::initializer_list<uint16_t> payloads)
{
    Bytes image;
    // Counting starts at 1, so block 0 is filled with 1 and block 2 with 3, and a written block
    // can be recognised by its third byte.
    uint8_t fill = 1;
    for (uint16_t n : payloads) {
        image.push_back(uint8_t(n >> 8));
        image.push_back(uint8_t(n & 0xFF));
        image.insert(image.end(), n, fill++);
    }
    image.push_back(0x38);
    fw.Reset();
    fw.m_pData.reset(new uint8_t[image.size()]);
    memcpy(fw.m_pData.get(), image.data(), image.size());
    // The length leaves out the trailer, which is never sent: two blocks of 16 give 37 bytes in
    // memory and a length of 36.
    fw.m_nLength = uint32_t(image.size() - 1);
}

// m_upload is declared last, so it is built after the image, line and face it works on and
// destroyed before them.
class FirmwareUploadTest : public ::testing::Test {
protected:
    // Starts on a quiet line: the entry request is out.
    void StartEntered()
    {
        // A failed ASSERT in here leaves only this helper; the calling test still runs its
        // remaining lines.
        m_upload.Start();
        ASSERT_TRUE(m_upload.Running());
        ASSERT_EQ(m_line.writes.size(), 1u);
        ASSERT_EQ(m_line.writes[0], kEntry);
    }
    // NotStarted is also the answer while no end was reported, so a test that needs the difference
    // checks the size of ends first.
    UploadOutcome Outcome() const { return m_face.ends.empty() ? UploadOutcome::NotStarted : m_face.ends.back(); }

    CAtmegaFw m_fw;
    CFakeLine m_line;
    CFakeFace m_face;
    CFirmwareUpload m_upload{m_fw, m_line, m_face};
};

TEST_F(FirmwareUploadTest, EveryBlockGoesOutOncePerAcknowledgeThenTheUploadCompletes)
{
    LoadImage(m_fw, {16, 0, 300});
    StartEntered();
    EXPECT_EQ(m_face.entered, 1);
    EXPECT_EQ(m_face.timer, CFirmwareUpload::kSilenceTickMs);
    for (int i = 0; i < 3; ++i) m_upload.OnReply(0x11); // entry, block 0, block 1
    ASSERT_EQ(m_line.writes.size(), 4u);
    // A block goes out with its two length bytes, 2 + 16 = 18. The empty block is still sent, as
    // two zero bytes, and needs a reply of its own.
    EXPECT_EQ(m_line.writes[1].size(), 18u);
    EXPECT_EQ(m_line.writes[2], (Bytes{0, 0}));
    EXPECT_EQ(m_line.writes[3].size(), 302u);
    EXPECT_EQ(m_line.writes[3][2], 3);
    m_upload.OnReply(0x11);
    EXPECT_FALSE(m_upload.Active());
    ASSERT_EQ(m_face.ends.size(), 1u);
    EXPECT_EQ(Outcome(), UploadOutcome::Completed);
    // Progress counts the length bytes as well: 18, then 18 + 2 = 20, then 20 + 302 = 322, which
    // is the image without its trailer.
    EXPECT_EQ(m_face.progress, (std::vector<uint32_t>{0, 0, 18, 20, 322}));
    EXPECT_EQ(m_face.timer, 0u) << "the timer stops with the upload";
    EXPECT_EQ(m_line.holdChanges, (std::vector<bool>{true, false})) << "the line held from Start to the end";
}

// The answer to the entry request counts like an answer to a block; refusals 1 to 4 repeat
// the block, the fifth in a row ends the upload, an acknowledge in between starts the count
// again.
TEST_F(FirmwareUploadTest, RefusalsRepeatTheBlockAndTheFifthInARowEndsTheUpload)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> replies;
        UploadOutcome outcome; // or still running
        bool running;
        // Counts block writes only, repeats included; the entry request is taken off before the
        // comparison.
        size_t blockWrites;
        uint32_t stopOffset;
    };
    // Every reply other than 0x11 is a refusal, which is why the second case mixes four values.
    // Block 0 then goes out once and four times more, 5 writes, and the fifth refusal ends the
    // upload without another. In the fourth case both blocks reach that count, 5 + 5 = 10. The
    // stop offset 18 is the start of block 1, the first block not accepted.
    const Case cases[] = {
        {"refused entry is block 0's first refusal", {0x00}, UploadOutcome::NotStarted, true, 1, 0},
        {"four refusals of block 0 keep it going",
         {0x11, 0x00, 0x01, 0x7F, 0xFF},
         UploadOutcome::NotStarted,
         true,
         5,
         0},
        {"the fifth refusal ends it", {0x11, 0x00, 0x00, 0x00, 0x00, 0x00}, UploadOutcome::Refused, false, 5, 0},
        {"an acknowledge starts the count again",
         {0x11, 0, 0, 0, 0, 0x11, 0, 0, 0, 0},
         UploadOutcome::NotStarted,
         true,
         10,
         18},
        {"five refusals after an acknowledge end it",
         {0x11, 0x11, 0, 0, 0, 0, 0},
         UploadOutcome::Refused,
         false,
         6,
         18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New objects for each case, so no refusal count or recorded write carries over.
        CAtmegaFw fw;
        CFakeLine line;
        CFakeFace face;
        CFirmwareUpload upload(fw, line, face);
        LoadImage(fw, {16, 16, 16});
        upload.Start();
        for (uint8_t r : c.replies) upload.OnReply(r);
        EXPECT_EQ(upload.Running(), c.running);
        // For a case that is still running the outcome in the table means nothing and is not
        // compared.
        if (!c.running) {
            EXPECT_EQ(face.ends, std::vector<UploadOutcome>{c.outcome});
        }
        EXPECT_EQ(line.writes.size() - 1, c.blockWrites);
        EXPECT_EQ(upload.m_nStopOffset, c.stopOffset);
    }
}

TEST_F(FirmwareUploadTest, TheFortiethSilentTickKeepsTheUploadAndTheFortyFirstEndsIt)
{
    LoadImage(m_fw, {16, 16});
    StartEntered();
    // These 30 ticks and the full limit after the reply would together exceed the limit, so the
    // upload survives only if the reply set the count back to zero.
    for (int i = 0; i < 30; ++i) m_upload.OnTimer();
    m_upload.OnReply(0x11); // a reply starts the count again
    for (int i = 0; i < CFirmwareUpload::kMaxSilentTicks; ++i) m_upload.OnTimer();
    EXPECT_TRUE(m_upload.Running());
    m_upload.OnTimer();
    EXPECT_FALSE(m_upload.Active());
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Silent});
    EXPECT_FALSE(m_line.held);
}

TEST_F(FirmwareUploadTest, AnImageWithoutBlocksCompletesAtTheFirstReplyWhateverItIs)
{
    // With no block to send, even a refusal has nothing to repeat, so 0x00 ends in Completed just
    // as 0x11 does.
    for (uint8_t reply : {uint8_t(0x11), uint8_t(0x00)}) {
        CAtmegaFw fw;
        CFakeLine line;
        CFakeFace face;
        CFirmwareUpload upload(fw, line, face);
        LoadImage(fw, {});
        upload.Start();
        upload.OnReply(reply);
        EXPECT_EQ(face.ends, std::vector<UploadOutcome>{UploadOutcome::Completed}) << int(reply);
        EXPECT_EQ(line.writes.size(), 1u) << "only the entry request";
    }
}

TEST_F(FirmwareUploadTest, ReplyAndTicksAfterTheEndChangeNothing)
{
    LoadImage(m_fw, {16, 16});
    StartEntered();
    // The entry's refusal is the first of the count, so the fifth reply ends the upload and the
    // sixth already arrives at an idle engine.
    for (int i = 0; i < 6; ++i) m_upload.OnReply(0x00);
    ASSERT_EQ(m_face.ends.size(), 1u);
    const size_t writes = m_line.writes.size();
    m_upload.OnReply(0x11);
    for (int i = 0; i < 50; ++i) m_upload.OnTimer();
    EXPECT_EQ(m_line.writes.size(), writes);
    EXPECT_EQ(m_face.ends.size(), 1u);
}

// Upgrade pressed while a request awaits its reply (the keep-alive, say): the entry request
// waits until the reply is in and the window has taken it; the line is held meanwhile.
TEST_F(FirmwareUploadTest, TheBootLoaderIsEnteredOnlyOnAQuietLine)
{
    LoadImage(m_fw, {16});
    m_line.requestPending = true;
    m_line.receivedPending = true;
    m_upload.Start();
    EXPECT_EQ(m_upload.GetState(), CFirmwareUpload::State::WaitingForQuietLine);
    EXPECT_TRUE(m_line.held) << "no request or keep-alive may join the queue now";
    EXPECT_EQ(m_face.timer, CFirmwareUpload::kQuietPollMs);
    // The wait has a limit too, so kMaxQuietPolls has to stay above 200 for this test to reach the
    // entry.
    for (int i = 0; i < 200; ++i) m_upload.OnTimer();
    EXPECT_TRUE(m_line.writes.empty()) << "a request is still in flight";
    // The unhandled byte gets its grace only from here on. Had the polls above counted towards
    // kReceivedGracePolls, the next tick would drop the reply and send the entry request.
    m_line.requestPending = false; // its reply came; the window has not handled it yet
    m_upload.OnTimer();
    EXPECT_TRUE(m_line.writes.empty());
    m_line.receivedPending = false; // handled
    m_upload.OnTimer();
    ASSERT_EQ(m_line.writes.size(), 1u);
    EXPECT_EQ(m_line.writes[0], kEntry);
    EXPECT_TRUE(m_upload.Running());
    EXPECT_EQ(m_face.timer, CFirmwareUpload::kSilenceTickMs);
}

TEST_F(FirmwareUploadTest, BytesNobodyTakesAreDroppedBeforeTheEntry)
{
    LoadImage(m_fw, {16});
    m_line.receivedPending = true; // a broken frame: no request waits for it
    m_upload.Start();
    // The loop stops one poll short of the grace, and the single tick after it clears the bytes
    // and sends the entry request.
    for (int i = 1; i < CFirmwareUpload::kReceivedGracePolls; ++i) m_upload.OnTimer();
    EXPECT_TRUE(m_line.writes.empty());
    m_upload.OnTimer();
    ASSERT_EQ(m_line.writes.size(), 1u);
    EXPECT_EQ(m_line.clears, 1) << "the boot loader's first byte must come alone";
}

TEST_F(FirmwareUploadTest, ALineThatNeverGetsQuietDoesNotStartTheUpload)
{
    LoadImage(m_fw, {16});
    m_line.requestPending = true;
    m_upload.Start();
    // One tick more than kMaxQuietPolls, because the last allowed poll still waits.
    for (int i = 0; i <= CFirmwareUpload::kMaxQuietPolls; ++i) m_upload.OnTimer();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NotStarted});
    EXPECT_TRUE(m_line.writes.empty());
    EXPECT_FALSE(m_line.held);
}

TEST_F(FirmwareUploadTest, NoOpenPortOrAShortEntryWriteDoesNotStart)
{
    LoadImage(m_fw, {16});
    m_line.open = false;
    m_upload.Start();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NotStarted});
    // held would be false either way; only the empty list proves that the hold was never taken.
    EXPECT_TRUE(m_line.holdChanges.empty()) << "nothing held without a port";

    // The same engine is used again, so the first outcome is removed to leave only the second for
    // the comparison.
    m_face.ends.clear();
    m_line.open = true;
    // A short write of the entry request ends the start at once, unlike a short block write, which
    // leaves the upload running.
    m_line.failWrites = true;
    m_upload.Start();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NotStarted});
    EXPECT_FALSE(m_upload.Entered());
    EXPECT_FALSE(m_line.held);
}

TEST_F(FirmwareUploadTest, APortThatClosesEndsTheUploadAtTheNextTickOrWrite)
{
    LoadImage(m_fw, {16, 16});
    StartEntered();
    // Nothing is written here, so it is the tick itself that has to notice the closed port.
    m_line.open = false;
    m_upload.OnTimer();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::PortLost});

    m_face.ends.clear();
    m_line.open = true;
    LoadImage(m_fw, {16, 16});
    m_upload.Start();
    // This time the port goes while block 0 is being written, and the engine must report it at
    // once, not wait for the silence watch.
    m_line.closeOnWrite = true;
    m_upload.OnReply(0x11);
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::PortLost});
}

TEST_F(FirmwareUploadTest, AShortBlockWriteOnAnOpenPortIsLeftToTheBootLoader)
{
    LoadImage(m_fw, {16, 16});
    StartEntered();
    // Block 0's write now returns 0 while the port stays open. The engine goes on, and the next
    // reply or the silence watch decides what happens.
    m_line.failWrites = true;
    m_upload.OnReply(0x11);
    EXPECT_TRUE(m_upload.Running());
    m_upload.OnReply(0x00); // refused: the block again
    // The entry request and block 0 twice; the failed writes are recorded as well.
    EXPECT_EQ(m_line.writes.size(), 3u);
}

TEST_F(FirmwareUploadTest, InterruptStopsAfterTheBlockInFlight)
{
    LoadImage(m_fw, {16, 16, 16});
    StartEntered();
    m_upload.OnReply(0x11); // block 0 goes out
    // With a block in flight the interrupt is only noted. The reply to that block ends the upload,
    // so the block is not cut off halfway.
    m_upload.Interrupt();
    EXPECT_TRUE(m_upload.Running()) << "block 0 is still on its way";
    m_upload.OnReply(0x11);
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Interrupted});
    EXPECT_EQ(m_line.writes.size(), 2u) << "no block after the one in flight";
    // Entered stays true after the end, which tells a stop after the entry request from one before
    // it.
    EXPECT_TRUE(m_upload.Entered());
}

TEST_F(FirmwareUploadTest, InterruptBeforeTheEntryEndsAtOnceWithNothingSent)
{
    LoadImage(m_fw, {16});
    // Keeps the engine waiting for a quiet line, so the interrupt has no block to wait for.
    m_line.requestPending = true;
    m_upload.Start();
    m_upload.Interrupt();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Interrupted});
    EXPECT_FALSE(m_upload.Entered());
    EXPECT_TRUE(m_line.writes.empty());
    EXPECT_FALSE(m_line.held);
}

TEST_F(FirmwareUploadTest, CancelEndsWithoutTellingTheFace)
{
    LoadImage(m_fw, {16});
    StartEntered();
    // Cancel stops the timer and releases the line like any other end, but OnUploadEnded is not
    // called.
    m_upload.Cancel();
    EXPECT_FALSE(m_upload.Active());
    EXPECT_TRUE(m_face.ends.empty());
    EXPECT_FALSE(m_line.held);
    EXPECT_EQ(m_face.timer, 0u);
}

TEST_F(FirmwareUploadTest, TheFaceMayStartAgainFromTheEnd)
{
    // A face that starts the next upload from its end handler finds the engine idle.
    struct CRestartingFace : CFakeFace {
        // Set after construction, because the engine needs its face first and the face needs the
        // engine.
        CFirmwareUpload* upload = nullptr;
        void OnUploadEnded(UploadOutcome outcome) override
        {
            CFakeFace::OnUploadEnded(outcome);
            // Only the first end starts again, so a second failure cannot start a third upload.
            if (ends.size() == 1) upload->Start();
        }
    } face;
    CFirmwareUpload upload(m_fw, m_line, face);
    face.upload = &upload;
    LoadImage(m_fw, {16});
    upload.Start();
    for (int i = 0; i < 5; ++i) upload.OnReply(0x00); // the entry's refusal is block 0's first
    EXPECT_EQ(face.ends, std::vector<UploadOutcome>{UploadOutcome::Refused});
    EXPECT_TRUE(upload.Running()) << "started again";
    // The engine has to release the line before it calls the face. Released afterwards, it would
    // take away the hold the new upload has just set.
    EXPECT_TRUE(m_line.held);
    upload.OnReply(0x11);
    EXPECT_EQ(m_line.writes.back().size(), 18u) << "from block 0 again";
    // The refusals that ended the first upload must not count against the second.
    EXPECT_EQ(m_fw.m_nRetries, 0u);
}

// ---- Recovery ----

class FirmwareRecoveryTest : public FirmwareUploadTest {
protected:
    void StartRecovery()
    {
        LoadImage(m_fw, {16, 16});
        m_upload.StartRecovery();
        ASSERT_TRUE(m_upload.Running());
        ASSERT_EQ(m_line.writes, std::vector<Bytes>{kEntry});
    }
    // True as long as no block has gone out, however many entry requests were repeated.
    bool OnlyEntryRequests() const
    {
        for (const Bytes& w : m_line.writes)
            if (w != kEntry) return false;
        return true;
    }
};

TEST_F(FirmwareRecoveryTest, TheEntryRequestGoesOutAtOnceAndAgainAtEveryTickUntilTheWatchEnds)
{
    m_line.requestPending = true; // nothing to wait for on a line of its own
    StartRecovery();
    EXPECT_EQ(m_upload.GetState(), CFirmwareUpload::State::WaitingForBootLoader);
    EXPECT_EQ(m_face.timer, CFirmwareUpload::kSilenceTickMs);
    EXPECT_TRUE(m_line.held);
    for (int i = 0; i < CFirmwareUpload::kMaxSilentTicks; ++i) m_upload.OnTimer();
    EXPECT_TRUE(m_upload.Running());
    // One request from the start and one for each tick. The tick that ends the watch sends none,
    // so m_nEntryRequests below stays at the same number.
    EXPECT_EQ(m_line.writes.size(), size_t(CFirmwareUpload::kMaxSilentTicks) + 1);
    m_upload.OnTimer();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NoBootLoader});
    EXPECT_EQ(m_upload.m_nEntryRequests, uint32_t(CFirmwareUpload::kMaxSilentTicks) + 1);
    EXPECT_TRUE(OnlyEntryRequests());
    // -1 means that no reply came; 0 cannot mean that, because 0x00 is a possible reply.
    EXPECT_EQ(m_upload.m_nForeignReply, -1);
    EXPECT_EQ(m_upload.m_nBlocksWritten, 0u);
    EXPECT_FALSE(m_line.held);
    EXPECT_EQ(m_face.timer, 0u);
}

TEST_F(FirmwareRecoveryTest, AnyFirstReplyButTheAcknowledgeEndsItWithNoBlockSent)
{
    // 0x10 and 0x12 are the neighbours of the acknowledge. 0x00 would make a normal upload send
    // block 0, but here it shows that something other than the boot loader answered.
    for (uint8_t reply : {uint8_t(0x00), uint8_t(0x10), uint8_t(0x12), uint8_t(0x3F), uint8_t(0xFF)}) {
        CAtmegaFw fw;
        CFakeLine line;
        CFakeFace face;
        CFirmwareUpload upload(fw, line, face);
        LoadImage(fw, {16});
        upload.StartRecovery();
        upload.OnTimer(); // a second entry request
        upload.OnReply(reply);
        EXPECT_EQ(face.ends, std::vector<UploadOutcome>{UploadOutcome::NoBootLoader}) << int(reply);
        EXPECT_EQ(line.writes, (std::vector<Bytes>{kEntry, kEntry})) << int(reply);
        EXPECT_EQ(upload.m_nForeignReply, int(reply));
        EXPECT_FALSE(line.held);
    }
}

TEST_F(FirmwareRecoveryTest, FromTheFirstAcknowledgeItIsANormalUpload)
{
    StartRecovery();
    for (int i = 0; i < 12; ++i) m_upload.OnTimer(); // the boot loader wakes after 3 s
    // 13 writes by now, one from the start and 12 from the ticks; the counts below are taken from
    // this point.
    const size_t entries = m_line.writes.size();
    m_upload.OnReply(0x11);
    EXPECT_EQ(m_upload.GetState(), CFirmwareUpload::State::Running);
    ASSERT_EQ(m_line.writes.size(), entries + 1);
    EXPECT_EQ(m_line.writes.back().size(), 18u) << "block 0";
    // No more entry requests: the ticks only watch for silence again.
    for (int i = 0; i < CFirmwareUpload::kMaxSilentTicks; ++i) m_upload.OnTimer();
    EXPECT_EQ(m_line.writes.size(), entries + 1);
    // Refusals now repeat the block, as in any upload; the fifth in a row ends it.
    for (int i = 0; i < 4; ++i) m_upload.OnReply(0x00);
    // Block 0 once and four repeats, which makes 5 writes after the entry requests.
    EXPECT_EQ(m_line.writes.size(), entries + 5);
    m_upload.OnReply(0x11);
    m_upload.OnReply(0x11);
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Completed});
    // Block 0 five times and block 1 once: the counter takes in repeats, not just different
    // blocks.
    EXPECT_EQ(m_upload.m_nBlocksWritten, 6u);
    EXPECT_EQ(m_face.progress.back(), m_fw.m_nLength);
}

TEST_F(FirmwareRecoveryTest, AfterTheFirstAcknowledgeSilenceAndRefusalsEndItAsInAnyUpload)
{
    StartRecovery();
    m_upload.OnReply(0x11);
    for (int i = 0; i <= CFirmwareUpload::kMaxSilentTicks; ++i) m_upload.OnTimer();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Silent});

    m_face.ends.clear();
    // Cleared so that the count at the end covers the second recovery only. The image is not
    // loaded again; the engine starts over from block 0 by itself.
    m_line.writes.clear();
    m_upload.StartRecovery();
    for (int i = 0; i < 6; ++i) m_upload.OnReply(i == 0 ? 0x11 : 0x00);
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Refused});
    EXPECT_EQ(m_line.writes.size(), 6u) << "one entry request, block 0 five times";
}

TEST_F(FirmwareRecoveryTest, NoRequestCrossesAByteThatHasComeButIsNotHandledYet)
{
    StartRecovery();
    // The waiting byte may be the acknowledge, after which the boot loader expects block 0 and not
    // another entry request. The tick therefore sends nothing until the byte has been handled.
    m_line.receivedPending = true;
    m_upload.OnTimer();
    EXPECT_EQ(m_line.writes.size(), 1u);
    m_line.receivedPending = false;
    m_upload.OnTimer();
    EXPECT_EQ(m_line.writes.size(), 2u);
}

TEST_F(FirmwareRecoveryTest, InterruptWhileNoBootLoaderAnsweredEndsAtOnce)
{
    StartRecovery();
    m_upload.OnTimer();
    // Before the first acknowledge no block is in flight, so there is no reply to wait for as
    // there is in a running upload.
    m_upload.Interrupt();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::Interrupted});
    EXPECT_TRUE(OnlyEntryRequests());
    EXPECT_FALSE(m_line.held);
}

TEST_F(FirmwareRecoveryTest, NoPortAFailedFirstWriteOrAPortThatClosesEndIt)
{
    LoadImage(m_fw, {16});
    m_line.open = false;
    m_upload.StartRecovery();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NotStarted});

    m_face.ends.clear();
    m_line.open = true;
    m_line.failWrites = true;
    m_upload.StartRecovery();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::NotStarted});
    EXPECT_FALSE(m_line.held);

    m_face.ends.clear();
    m_line.failWrites = false;
    m_upload.StartRecovery();
    // Closing after a good start gives PortLost at the next tick, while the two failures above
    // never got their first request out and give NotStarted.
    m_line.open = false;
    m_upload.OnTimer();
    EXPECT_EQ(m_face.ends, std::vector<UploadOutcome>{UploadOutcome::PortLost});
}

TEST_F(FirmwareRecoveryTest, ANormalStartAfterARecoveryIsNoRecovery)
{
    StartRecovery();
    m_upload.OnReply(0x3F);
    // The mark outlives the end of the recovery and is taken back only by the next normal Start.
    ASSERT_TRUE(m_upload.Recovery());
    m_upload.Start();
    EXPECT_FALSE(m_upload.Recovery());
    m_upload.OnReply(0x00); // the entry's refusal is block 0's first, as before
    EXPECT_TRUE(m_upload.Running());
    // 18 bytes are block 0 with its length. Had the recovery mark stayed, the 0x00 would have
    // ended the upload with NoBootLoader.
    EXPECT_EQ(m_line.writes.back().size(), 18u);
}

} // namespace
