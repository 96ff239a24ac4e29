// The receive pump without a port: bytes are put into the receive buffer by the test, as
// the event thread would, and the posted notifications are read from a message-only window
// of the test's own thread.
#include "protocol/ZEFOFunc.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"
#include "tests/protocol/FrameTestUtil.h"
#include "tests/protocol/TraceCapture.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// One funcRxData message taken from the queue: the reply code from wParam and the flag from
// lParam.
struct Posted {
    WPARAM code;
    LPARAM flag;
};

// A reply without data, six bytes in all: F1 41 00 4A 0B F2.
const Bytes kAck = ReplyFrame(0x4A, {});

// Gives each test a port object with no line and no threads behind it. A test adds bytes with
// Arrive, runs PumpReceive itself and then looks at the messages, the buffer and the decoded
// records, so everything happens in order on one thread.
class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavroPumpTestWindow";
        RegisterClassW(&wc); // fails harmlessly when already registered
        m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        // Manual reset: a wait of 0 ms only looks at the state and does not clear it, so Take has
        // to reset the event itself.
        m_hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(m_hEvent, nullptr);

        // Neither CreatePort nor Open is called, so the hooks, window, event and open flag are set
        // by hand before the first pump.
        m_pComm = new CZEFOComm();
        CZEFOFunc::InstallHooks(*m_pComm);
        m_pComm->m_hWnd = m_hWnd;
        m_pComm->m_hReplyEvent = m_hEvent;
        m_pComm->m_bOpen = 1; // requests of the decoder are queued, never sent
        g_ZEFOFunc.m_pComm = m_pComm;
    }
    void TearDown() override
    {
        // The global pointer goes first, so that it never points at the deleted object. The event
        // belongs to the fixture, so the object lets go of it before the delete and the handle is
        // closed below.
        g_ZEFOFunc.m_pComm = nullptr;
        m_pComm->m_bOpen = 0;
        m_pComm->m_hReplyEvent = nullptr;
        delete m_pComm;
        CloseHandle(m_hEvent);
        DestroyWindow(m_hWnd);
        // g_ZEFOFunc outlives the fixture: an identity decoded in one test would otherwise still
        // be held in the next.
        memset(&g_ZEFOFunc.m_identity, 0, sizeof g_ZEFOFunc.m_identity);
        memset(&g_ZEFOFunc.m_settings, 0, sizeof g_ZEFOFunc.m_settings);
        memset(&g_ZEFOFunc.m_status, 0, sizeof g_ZEFOFunc.m_status);
    }

    // Only fills the buffer; nothing is cut or posted before the test calls PumpReceive. This lets
    // a test choose exactly where a frame is split.
    void Arrive(const Bytes& bytes) { m_pComm->m_rxBuffer.Append(static_cast<uint32_t>(bytes.size()), bytes.data()); }
    Bytes Held()
    {
        const uint8_t* p = m_pComm->m_rxBuffer.GetHead();
        // A null head is taken as an empty buffer.
        return p ? Bytes(p, p + m_pComm->m_rxBuffer.GetCount()) : Bytes();
    }
    std::vector<Posted> TakePosted()
    {
        std::vector<Posted> posted;
        // Only this message is removed, in the order of posting. Each one is taken once, so a
        // second call returns just what came since the first.
        const UINT msg = ProtocolMessages::Get().funcRxData;
        MSG m;
        while (PeekMessageW(&m, m_hWnd, msg, msg, PM_REMOVE)) posted.push_back({m.wParam, m.lParam});
        return posted;
    }

    // Bytes that are no frame, with an acknowledge behind them, arrive at once: the
    // acknowledge alone is posted and nothing is left waiting.
    void ExpectOnlyTheAcknowledgeBehind(const Bytes& noFrame)
    {
        Bytes bytes = noFrame;
        bytes.insert(bytes.end(), kAck.begin(), kAck.end());
        Arrive(bytes);
        // A single call has to get past the bad bytes and take the frame too; no later arrival
        // helps it along.
        m_pComm->PumpReceive();
        const auto posted = TakePosted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].code, 0x4Au);
        EXPECT_TRUE(Held().empty());
    }

    // All that the program makes of one reply while it is awaited, from a clean start.
    struct ReplyOutcome {
        CutResult cut{CutAction::Wait, 0};
        bool foundOnReceiveSide = false; // what the port's threads match as the bytes come in
        std::vector<std::pair<WPARAM, LPARAM>> posted;
        bool released = false; // the transmit thread was released
        bool identityHeld = false;
        ControllerIdentity identity{};
        ControllerStatus status{};
        ControllerSettings settings{};
        Bytes queued; // what the decoder queued
        size_t left = 0;
    };
    // Runs one reply through the cutter, the receive-side match and the whole pump, and collects
    // every effect so that two replies can be compared field by field. The reply must have at
    // least four bytes, since its code is read from byte 3.
    ReplyOutcome Take(const Bytes& reply)
    {
        // Whatever an earlier call stored, queued or signalled would otherwise count as an effect
        // of this reply.
        memset(&g_ZEFOFunc.m_identity, 0, sizeof g_ZEFOFunc.m_identity);
        memset(&g_ZEFOFunc.m_settings, 0, sizeof g_ZEFOFunc.m_settings);
        memset(&g_ZEFOFunc.m_status, 0, sizeof g_ZEFOFunc.m_status);
        m_pComm->m_txQueue.Clear();
        ResetEvent(m_hEvent);
        m_pComm->m_bReplied = 0;
        // The reply awaits itself: an identity reply has 0x46 in byte 3, so 0x46 is expected and
        // its arrival must release the transmit thread.
        m_pComm->m_nExpectedReply = reply[3];

        ReplyOutcome o;
        // These two look at the raw bytes, independently of the buffer and the pump.
        o.cut = CutFrame(reply.data(), reply.size());
        o.foundOnReceiveSide = HoldsReply(reply.data(), reply.size(), 0, reply[3]);
        Arrive(reply);
        m_pComm->PumpReceive();
        for (const Posted& p : TakePosted()) o.posted.emplace_back(p.code, p.flag);
        // Release means all three together: no code awaited any more, the replied flag set and the
        // event signalled.
        o.released = m_pComm->m_nExpectedReply == 0 && m_pComm->m_bReplied == 1 &&
                     WaitForSingleObject(m_hEvent, 0) == WAIT_OBJECT_0;
        o.identityHeld = g_ZEFOFunc.HasIdentity();
        o.identity = g_ZEFOFunc.Identity();
        o.status = g_ZEFOFunc.m_status;
        o.settings = g_ZEFOFunc.m_settings;
        const uint8_t* q = m_pComm->m_txQueue.GetHead();
        // The queue may have no head when the reply caused no request; queued then stays empty.
        if (q != nullptr) o.queued.assign(q, q + m_pComm->m_txQueue.GetCount());
        o.left = Held().size();
        return o;
    }

    HWND m_hWnd = nullptr;
    HANDLE m_hEvent = nullptr;
    CZEFOComm* m_pComm = nullptr;
};

} // namespace

TEST_F(PumpTest, SplitFrameIsAcceptedWhenItsLastByteArrives)
{
    const Bytes identity = IdentityReply("ZE-FODN", 0x38, 2, 5, 6, 1);
    // The cuts fall after byte 11 and before the end byte, so the second part leaves a frame
    // complete but for one byte.
    Arrive(Bytes(identity.begin(), identity.begin() + 11));
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
    Arrive(Bytes(identity.begin() + 11, identity.end() - 1));
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
    // An unfinished frame stays in the buffer untouched; taking any of it early would spoil the
    // frame when the rest comes.
    EXPECT_EQ(Held(), Bytes(identity.begin(), identity.end() - 1));
    Arrive(Bytes(identity.end() - 1, identity.end()));
    m_pComm->PumpReceive();
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, 0x46u);
    EXPECT_EQ(posted[0].flag, 0);
    EXPECT_TRUE(Held().empty());
    EXPECT_TRUE(g_ZEFOFunc.HasIdentity());
}

TEST_F(PumpTest, TwoFramesInOneReadArePostedEachWithItsCode)
{
    Bytes bytes = ReplyFrame(0x41, Hex("00 00 00 00 00 01"));
    bytes.insert(bytes.end(), kAck.begin(), kAck.end());
    Arrive(bytes);
    m_pComm->PumpReceive();
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, 0x41u);
    EXPECT_EQ(posted[1].code, 0x4Au);
    EXPECT_TRUE(Held().empty());
}

TEST_F(PumpTest, GarbageBeforeAFrameIsDropped)
{
    // The garbage ends in F1 41 12, which looks like the start of a frame, and the acknowledge's
    // own F1 then falls where the code is read. Dropping more than the false start would lose the
    // acknowledge.
    ExpectOnlyTheAcknowledgeBehind(Hex("00 FF F2 F1 F1 41 12"));
}

TEST_F(PumpTest, Code42IsNoFrameAndTheNextByteIsExamined)
{
    // The frame is well formed, checksum included, so it is the code alone that rules it out.
    Bytes bytes = ReplyFrame(0x42, Hex("01 02 03 04 05 06"));
    bytes.insert(bytes.end(), kAck.begin(), kAck.end());
    Arrive(bytes);
    m_pComm->PumpReceive();
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, 0x4Au);
}

TEST_F(PumpTest, BlockFalseStartHoldsBackFramesUntilItsLengthArrived)
{
    // A false start whose length bytes ask for 12 + 0x7F = 139 bytes, the settings block.
    Bytes bytes = Hex("F1 41 00 47 00 00 00 00 7F 00");
    bytes.insert(bytes.end(), kAck.begin(), kAck.end());
    Arrive(bytes);
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
    // All 16 bytes wait, the complete acknowledge among them, because the false start before it
    // still claims 139.
    EXPECT_EQ(Held(), bytes);

    // 139 - 16 - 1 = 122 zeros bring the buffer to 138 bytes, one short of the claimed length.
    Arrive(Bytes(139 - bytes.size() - 1, 0x00));
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
    // The last byte completes its length: its end byte fails, one byte goes, and the
    // acknowledge behind it is found.
    Arrive(Hex("00"));
    m_pComm->PumpReceive();
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, 0x4Au);
}

TEST_F(PumpTest, BlockLengthFFFFIsDroppedAndTheReplyBehindItPostedAtOnce)
{
    // FF FF would claim 65535 data bytes, beyond the 127 a block may have. The start is refused at
    // once; waiting for that length would hold back the acknowledge.
    ExpectOnlyTheAcknowledgeBehind(Hex("F1 41 00 47 00 00 00 00 FF FF"));
}

TEST_F(PumpTest, ChecksumOffByOnePostsNothing)
{
    Bytes status = ReplyFrame(0x41, Hex("01 00 00 00 00 00"));
    // Four bytes of head and six of data put the checksum at index 10, with the end byte at 11.
    status[10] = static_cast<uint8_t>(status[10] + 1);
    Arrive(status);
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
    // The refused frame is dropped completely and does not stay behind as something to wait for.
    EXPECT_TRUE(Held().empty());
    // The record is still all zero, so the frame was refused before anything of it was decoded;
    // its first data byte is 01 and would show.
    const ControllerStatus zero{};
    EXPECT_EQ(memcmp(&g_ZEFOFunc.m_status, &zero, sizeof zero), 0);
}

TEST_F(PumpTest, AwaitedReplyReleasesTheTransmitThread)
{
    m_pComm->m_nExpectedReply = 0x46;
    m_pComm->m_bReplied = 0;
    Arrive(kAck); // not the awaited code: posted, but it releases nothing
    m_pComm->PumpReceive();
    EXPECT_EQ(TakePosted().size(), 1u);
    // The acknowledge leaves the wait for 0x46 as it was: code, flag and event are unchanged.
    EXPECT_EQ(m_pComm->m_nExpectedReply, 0x46);
    EXPECT_EQ(m_pComm->m_bReplied, 0);
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    Arrive(IdentityReply("ZE", 1, 2, 5, 6, 1));
    m_pComm->PumpReceive();
    // One again, not two: the acknowledge's message was already taken above.
    EXPECT_EQ(TakePosted().size(), 1u);
    EXPECT_EQ(m_pComm->m_nExpectedReply, 0);
    EXPECT_EQ(m_pComm->m_bReplied, 1);
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(PumpTest, FullSettingsReadIsPostedWithFlagOneAndQueuesTheStatusRequest)
{
    Bytes data(127, 0);
    // A value that can be recognised, since this byte of the block must come back as the data of
    // the status request.
    data[16] = 0x33;
    Arrive(BlockReply(0, data));
    m_pComm->PumpReceive();
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, 0x47u);
    EXPECT_EQ(posted[0].flag, 1);
    const uint8_t* q = m_pComm->m_txQueue.GetHead();
    // In the queue 20 bytes stand before the frame itself. The frame has seven: F1 41 00 21, the
    // data byte 33, checksum and F2.
    ASSERT_EQ(m_pComm->m_txQueue.GetCount(), 20u + 7u);
    EXPECT_EQ(Bytes(q + 20, q + 27), ReplyFrame(0x21, Hex("33")));

    // A block from the same start but with only 20 of the 127 bytes is no full read, so its flag
    // is 0.
    Arrive(BlockReply(0, Bytes(20, 0)));
    m_pComm->PumpReceive();
    const auto other = TakePosted();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].flag, 0);
}

TEST_F(PumpTest, RxdLineShowsTheCodeMinus40AndEveryByte)
{
    // Must exist before the pump runs, so that it catches the line.
    CTraceCapture trace;
    Arrive(kAck);
    m_pComm->PumpReceive();
    // The first write has 0x4A - 0x40 = 0x0A and the length of six bytes; each byte and the line
    // end are then written separately.
    const std::vector<std::wstring> expected = {
        L"CZEFOFunc::RxD [0x0A][006] >>", L" F1", L" 41", L" 00", L" 4A", L" 0B", L" F2", L"\n"};
    EXPECT_EQ(CTraceCapture::Writes(), expected);
}

TEST_F(PumpTest, WithoutWindowNothingIsPostedAndTheFrameStillTaken)
{
    // Only the port object loses its window. The fixture's own handle stays, so TakePosted still
    // looks at a real window.
    m_pComm->m_hWnd = nullptr;
    Arrive(kAck);
    m_pComm->PumpReceive();
    EXPECT_TRUE(Held().empty());
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(PumpTest, EmptyBufferDoesNothing)
{
    m_pComm->PumpReceive();
    EXPECT_TRUE(TakePosted().empty());
}

// Byte 2 of a reply is not examined: a controller may put its bus address or system id there.
// Each reply with 0x07 or 0xFF in it (and its checksum over it) is cut, matched, decoded,
// stored and posted exactly as the same reply with 0x00.
TEST_F(PumpTest, ByteTwoOfEveryReplyIsNotExamined)
{
    // The values run from 0x80 to 0xFE, all different, so a shifted byte shows. F1 and F2 occur
    // among them as data, so the frame's end has to come from its length and not from the first
    // F2.
    Bytes block(kSettingsBlockLength);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x80 + i);
    const struct {
        const char* name;
        Bytes reply;
        LPARAM flag;
    } kinds[] = {
        {"identity", IdentityReply("ZE-FODN8", 0x38, 2, 5, 6, 1), 0},
        {"status", ReplyFrame(0x41, Hex("05 00 00 21 08 01")), 0},
        {"settings block", BlockReply(0, block), 1},
        {"write acknowledge", ReplyFrame(0x48, Hex("00")), 0},
        {"system acknowledge", ReplyFrame(0x4A, {}), 0},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const ReplyOutcome plain = Take(kind.reply);
        // The plain reply is checked on its own first: if both variants failed alike, the
        // comparisons below would still pass.
        ASSERT_EQ(plain.cut.action, CutAction::Frame);
        ASSERT_TRUE(plain.foundOnReceiveSide);
        ASSERT_EQ(plain.posted.size(), 1u);
        ASSERT_EQ(plain.posted[0], std::make_pair(static_cast<WPARAM>(kind.reply[3]), kind.flag));
        ASSERT_TRUE(plain.released);
        // Take clears the identity each time, so only the identity reply itself can leave one
        // held.
        ASSERT_EQ(plain.identityHeld, kind.reply[3] == 0x46);
        for (uint8_t byte2 : {0x07, 0xFF}) {
            SCOPED_TRACE(static_cast<int>(byte2));
            Bytes reply = kind.reply;
            reply[2] = byte2;
            // Byte 2 counts in the checksum. With the old one left in place the frame would be
            // refused for its checksum, and the test would say nothing about byte 2.
            reply[reply.size() - 2] = FrameChecksum(reply.data(), reply.size());
            const ReplyOutcome o = Take(reply);
            EXPECT_EQ(o.cut.action, plain.cut.action);
            EXPECT_EQ(o.cut.length, plain.cut.length);
            EXPECT_EQ(o.foundOnReceiveSide, plain.foundOnReceiveSide);
            EXPECT_EQ(o.posted, plain.posted);
            EXPECT_EQ(o.released, plain.released);
            EXPECT_EQ(o.identityHeld, plain.identityHeld);
            EXPECT_EQ(memcmp(&o.identity, &plain.identity, sizeof o.identity), 0);
            EXPECT_EQ(memcmp(&o.status, &plain.status, sizeof o.status), 0);
            EXPECT_EQ(memcmp(&o.settings, &plain.settings, sizeof o.settings), 0);
            // For the settings block this includes the status request, so its data byte must not
            // depend on byte 2 either.
            EXPECT_EQ(o.queued, plain.queued);
            EXPECT_EQ(o.left, 0u);
        }
    }

    // The one length rule beyond the table stays: a block reply of more than 127 data bytes
    // is no frame, whatever its byte 2.
    Bytes overlong = BlockReply(0, Bytes(kSettingsBlockLength + 1, 0));
    overlong[2] = 0x07;
    // 128 data bytes with a right checksum: only the length is left as a reason to refuse the
    // frame.
    overlong[overlong.size() - 2] = FrameChecksum(overlong.data(), overlong.size());
    const CutResult cut = CutFrame(overlong.data(), overlong.size());
    EXPECT_EQ(cut.action, CutAction::Drop);
    // One byte goes, not the claimed length, so the search for a frame resumes right behind the
    // false start.
    EXPECT_EQ(cut.length, 1u);
}
