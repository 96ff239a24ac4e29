// The frame layer over a virtual COM pair: COM20 is the program's port, a scripted
// controller answers on COM21.
#include "protocol/ZEFOFunc.h"
#include "protocol/SettingsBlock.h"
#include "tests/protocol/FrameTestUtil.h"
#include "tests/protocol/ScriptedPeer.h"
#include "tests/protocol/FormStandIn.h"
#include "tests/support/VirtualComPair.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

using Bytes = std::vector<uint8_t>;
using Kind = CFormStandIn::Kind;

namespace {

constexpr int kPort = 20;
constexpr int kPeerPort = 21;
const Bytes kIdentityRequest = Hex("F1 41 00 26 67 F2");
const Bytes kKeepAlive = Hex("F1 41 00 2A 00 6B F2");
const Bytes kAck = ReplyFrame(0x4A, {});

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pair = std::make_unique<CVirtualComPair>(kPort, kPeerPort);
        ASSERT_TRUE(m_pair->IsReady()) << m_pair->Error();
        ASSERT_TRUE(m_peer.Start(kPeerPort));
        ASSERT_TRUE(m_window.IsReady());
    }
    void TearDown() override
    {
        m_window.Invoke([] { g_ZEFOFunc.Close(); });
        m_peer.Stop();
        m_pair.reset();
    }

    // A new connection on COM20, opened directly (not by the search).
    int Connect(DWORD idlePeriod = 3000)
    {
        int result = 0;
        HWND hWnd = m_window.Handle();
        m_window.Invoke([&] {
            g_ZEFOFunc.m_hNotifyWnd = hWnd;
            g_ZEFOFunc.CreatePort();
            g_ZEFOFunc.m_pComm->m_nPort = kPort;
            g_ZEFOFunc.m_pComm->m_nIdlePeriod = idlePeriod;
            result = g_ZEFOFunc.m_pComm->Open(hWnd);
        });
        return result;
    }
    // Whether a time-out of a request awaiting this code is reported within ms.
    bool TimedOut(uint8_t code, DWORD ms)
    {
        return m_window.WaitFor(
            [code](const std::vector<CFormStandIn::Event>& events) {
                for (const auto& e : events)
                    if (e.kind == Kind::RxTimeout && e.lParam == code) return true;
                return false;
            },
            ms);
    }
    int OnWindow(int (CZEFOFunc::*request)())
    {
        int result = 0;
        m_window.Invoke([&] { result = (g_ZEFOFunc.*request)(); });
        return result;
    }

    std::unique_ptr<CVirtualComPair> m_pair;
    CScriptedPeer m_peer;
    CFormStandIn m_window;
};

} // namespace

TEST_F(LinkTest, IdentityRequestIsAnsweredAndStored)
{
    m_peer.Answer(0x26, IdentityReply("ZE-FODN-8", 0x38, 2, 5, 6, 1));
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(OnWindow(&CZEFOFunc::RequestIdentity), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x26, 1, 2000));
    EXPECT_EQ(m_peer.Requests()[0].bytes, kIdentityRequest);
    ASSERT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 1, 2000));
    const auto posted = m_window.EventsOf(Kind::FuncRxData);
    EXPECT_EQ(posted[0].wParam, 0x46u);
    EXPECT_EQ(posted[0].lParam, 0);
    bool held = false;
    m_window.Invoke([&] { held = g_ZEFOFunc.HasIdentity() && g_ZEFOFunc.Identity().ModelName() == "ZE-FODN-8"; });
    EXPECT_TRUE(held);
    // The reply released the request: no time-out of it follows (the settings read that the
    // identity starts is not answered here).
    EXPECT_FALSE(TimedOut(0x46, 1500));
}

TEST_F(LinkTest, ReplyInPiecesIsAcceptedOnceWhole)
{
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(OnWindow(&CZEFOFunc::RequestIdentity), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x26, 1, 2000));
    const Bytes reply = IdentityReply("ZE-FOD", 0x21, 2, 5, 6, 0);
    m_peer.Send(Bytes(reply.begin(), reply.begin() + 5));
    Sleep(60);
    m_peer.Send(Bytes(reply.begin() + 5, reply.begin() + 20));
    Sleep(60);
    EXPECT_TRUE(m_window.EventsOf(Kind::FuncRxData).empty());
    m_peer.Send(Bytes(reply.begin() + 20, reply.end()));
    ASSERT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 1, 2000));
    EXPECT_EQ(m_window.EventsOf(Kind::FuncRxData)[0].wParam, 0x46u);
    EXPECT_FALSE(TimedOut(0x46, 1200));
}

TEST_F(LinkTest, TwoFramesInOneWriteArePostedInOrder)
{
    ASSERT_EQ(Connect(), 1);
    Bytes both = ReplyFrame(0x41, Hex("04 00 00 00 01 08"));
    both.insert(both.end(), kAck.begin(), kAck.end());
    m_peer.Send(both);
    ASSERT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 2, 2000));
    const auto posted = m_window.EventsOf(Kind::FuncRxData);
    EXPECT_EQ(posted[0].wParam, 0x41u);
    EXPECT_EQ(posted[1].wParam, 0x4Au);
    bool bypass = false;
    m_window.Invoke([&] { bypass = g_ZEFOFunc.m_status.IsBypassOn(); });
    EXPECT_TRUE(bypass);
}

TEST_F(LinkTest, GarbageBeforeAFrameIsSkipped)
{
    ASSERT_EQ(Connect(), 1);
    Bytes bytes = Hex("00 F1 F2 41 F1 41 00 42 13 F2 FF");
    bytes.insert(bytes.end(), kAck.begin(), kAck.end());
    m_peer.Send(bytes);
    ASSERT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 1, 2000));
    EXPECT_FALSE(m_window.WaitForCount(Kind::FuncRxData, 2, 300));
    EXPECT_EQ(m_window.EventsOf(Kind::FuncRxData)[0].wParam, 0x4Au);
}

TEST_F(LinkTest, UnansweredRequestIsReportedAfterItsReplyTimeout)
{
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(OnWindow(&CZEFOFunc::ReadSettings), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x27, 1, 2000));
    const DWORD sent = m_peer.Requests()[0].tick;
    ASSERT_TRUE(m_window.WaitForCount(Kind::RxTimeout, 1, 3000));
    const auto timeouts = m_window.EventsOf(Kind::RxTimeout);
    EXPECT_EQ(timeouts[0].wParam, WPARAM(kPort));
    EXPECT_EQ(timeouts[0].lParam, 0x47);
    const DWORD after = timeouts[0].tick - sent;
    EXPECT_GE(after, 800u);
    EXPECT_LE(after, 2500u);
    // Handled as the main form does: the port is closed and, with no search running,
    // nothing else is tried; requests now go nowhere.
    EXPECT_TRUE(m_window.EventsOf(Kind::Tried).empty());
    EXPECT_EQ(OnWindow(&CZEFOFunc::RequestStatus), 0);
    Sleep(300);
    EXPECT_EQ(m_peer.Requests().size(), 1u);
}

TEST_F(LinkTest, KeepAliveGoesOutAfterThreeSecondsIdle)
{
    m_peer.Answer(0x2A, kAck);
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x2A, 2, 9000));
    const auto keepAlives = m_peer.RequestsWithCode(0x2A);
    EXPECT_EQ(keepAlives[0].bytes, kKeepAlive);
    const DWORD interval = keepAlives[1].tick - keepAlives[0].tick;
    EXPECT_GE(interval, 2500u);
    EXPECT_LE(interval, 4500u);
    EXPECT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 2, 2000)); // both answered
    EXPECT_TRUE(m_window.EventsOf(Kind::RxTimeout).empty());
}

TEST_F(LinkTest, UnansweredKeepAliveReportsTheLink)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(m_window.WaitForCount(Kind::RxTimeout, 1, 6000));
    const auto timeouts = m_window.EventsOf(Kind::RxTimeout);
    EXPECT_EQ(timeouts[0].wParam, WPARAM(kPort));
    EXPECT_EQ(timeouts[0].lParam, 0x4A);
}

TEST_F(LinkTest, CloseWhileTheKeepAliveRunsNeverTouchesTheDroppedObject)
{
    // A keep-alive every 10 ms, so the transmit thread is inside the callback or about to
    // enter it whenever the connection is closed and its object deleted.
    m_peer.Answer(0x2A, kAck);
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(Connect(10), 1) << cycle;
        Sleep(150);
        m_window.Invoke([] { g_ZEFOFunc.Close(); });
    }
    EXPECT_GE(m_peer.RequestsWithCode(0x2A).size(), 3u);
    bool gone = false;
    m_window.Invoke([&] { gone = g_ZEFOFunc.m_pComm == nullptr && g_ZEFOFunc.RequestKeepAlive() == 0; });
    EXPECT_TRUE(gone);
}

namespace {

// Writes bytes one at a time, about 1 ms apart, as a 9600-baud line brings them.
void SendPaced(CScriptedPeer& peer, const Bytes& bytes)
{
    for (uint8_t b : bytes) {
        peer.Send(Bytes{b});
        Sleep(1);
    }
}

} // namespace

// The settings reply makes the window refresh its pages for a long time; the status reply
// that the settings reply requests arrives meanwhile, byte by byte. It came in time, so the
// link stays: no time-out is reported, and the status request is not sent again.
TEST_F(LinkTest, ReplyThatArrivesWhileTheWindowIsBusyKeepsTheLink)
{
    m_peer.Answer(0x27, BlockReply(0, Bytes(127, 0)));
    ASSERT_EQ(Connect(), 1);
    m_window.SetBusy(0x47, 1500);
    EXPECT_EQ(OnWindow(&CZEFOFunc::ReadSettings), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x21, 1, 3000));
    SendPaced(m_peer, ReplyFrame(0x41, Hex("00 00 00 00 00 00")));

    // The window takes the status once it is free again, 1.5 s after the settings.
    ASSERT_TRUE(m_window.WaitFor(
        [](const std::vector<CFormStandIn::Event>& events) {
            for (const auto& e : events)
                if (e.kind == Kind::FuncRxData && e.wParam == 0x41) return true;
            return false;
        },
        4000));
    EXPECT_FALSE(m_window.WaitForCount(Kind::RxTimeout, 1, 1500));
    EXPECT_TRUE(m_window.EventsOf(Kind::Lost).empty());
    EXPECT_EQ(m_peer.RequestsWithCode(0x21).size(), 1u) << "the answered status request was sent again";
    int open = 0;
    m_window.Invoke([&] { open = g_ZEFOFunc.m_pComm != nullptr && g_ZEFOFunc.m_pComm->m_bOpen; });
    EXPECT_EQ(open, 1);
}

// The same busy window, but the status reply never comes: the time-out is still reported,
// once, and the connection counts as lost.
TEST_F(LinkTest, ReplyThatNeverComesIsReportedOnceWhileTheWindowIsBusy)
{
    m_peer.Answer(0x27, BlockReply(0, Bytes(127, 0)));
    ASSERT_EQ(Connect(), 1);
    m_window.Invoke([] { InterlockedExchange(&g_ZEFOFunc.m_bConnected, 1); });
    m_window.SetBusy(0x47, 1500);
    EXPECT_EQ(OnWindow(&CZEFOFunc::ReadSettings), 1);
    ASSERT_TRUE(m_peer.WaitForRequests(0x21, 1, 3000));
    const DWORD sent = m_peer.RequestsWithCode(0x21)[0].tick;
    ASSERT_TRUE(m_window.WaitForCount(Kind::Lost, 1, 4000));
    const auto timeouts = m_window.EventsOf(Kind::RxTimeout);
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].lParam, 0x41);
    // Decided on the line at 1000 ms, taken by the window when its 1.5 s are over.
    EXPECT_GE(timeouts[0].tick - sent, 900u);
    EXPECT_EQ(m_window.EventsOf(Kind::Lost)[0].lParam, 0x41);
    Sleep(1200);
    EXPECT_EQ(m_window.EventsOf(Kind::RxTimeout).size(), 1u);
    EXPECT_EQ(m_peer.RequestsWithCode(0x21).size(), 1u);
}

// The record gets the settings only from a reply that passed its checksum: a right one,
// arriving in two parts, is stored whole once its last byte is in; a wrong one leaves nothing,
// and the link is lost for it when the reply time-out runs out.
TEST_F(LinkTest, SettingsReplyIsStoredOnlyOnceVerified)
{
    Bytes block(127);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
    const Bytes good = BlockReply(0, block);
    const Bytes bad = [&] {
        Bytes b = good;
        b[b.size() - 2] ^= 0x01; // checksum
        return b;
    }();
    auto seen = [](Kind kind, WPARAM wp, LPARAM lp) {
        return [=](const std::vector<CFormStandIn::Event>& events) {
            for (const auto& e : events)
                if (e.kind == kind && e.wParam == wp && e.lParam == lp) return true;
            return false;
        };
    };
    size_t settingsReads = 0;
    for (const Bytes* reply : {&good, &bad}) {
        SCOPED_TRACE(reply == &good ? "checksum right" : "checksum wrong");
        m_window.Invoke([] { g_ZEFOFunc.Close(); });
        m_peer.Answer(0x26, IdentityReply("ZE-FODN-8", 0x38, 2, 5, 6, 1));
        ASSERT_EQ(Connect(), 1);
        EXPECT_EQ(OnWindow(&CZEFOFunc::RequestIdentity), 1);
        ASSERT_TRUE(m_peer.WaitForRequests(0x27, ++settingsReads, 3000)); // the identity made the link read them
        m_peer.Send(Bytes(reply->begin(), reply->begin() + 70));
        m_peer.Send(Bytes(reply->begin() + 70, reply->end()));
        if (reply == &good)
            ASSERT_TRUE(m_window.WaitFor(seen(Kind::FuncRxData, 0x47, 1), 3000)) << "the settings were not reported";
        else
            ASSERT_TRUE(m_window.WaitFor(seen(Kind::Lost, kPort, 0x47), 3000)) << "the link was not lost for them";
        ControllerSettings held{};
        m_window.Invoke([&] { held = g_ZEFOFunc.m_settings; });
        ControllerSettings expected{};
        if (reply == &good) StoreSettingsAreas(block.data(), kSettingsAreaCount, expected);
        EXPECT_EQ(memcmp(&held, &expected, sizeof held), 0);
    }
}

// While the firmware upload holds the line, the boot loader reads every byte on it as block
// data: a request made meanwhile (a setting written, a status asked for) is refused and
// nothing of it is queued. Once the line is released, requests go out again.
TEST_F(LinkTest, RequestsAreRefusedWhileTheUploadHoldsTheLine)
{
    m_peer.Answer(0x21, ReplyFrame(0x41, Hex("00 00 00 00 00 00")));
    ASSERT_EQ(Connect(60000), 1); // no keep-alive of its own in between
    int (CZEFOFunc::*const requests[])() = {&CZEFOFunc::WriteSystemId, &CZEFOFunc::RequestStatus,
                                            &CZEFOFunc::RequestKeepAlive, &CZEFOFunc::ReadSettings};
    uint32_t queued = 1;
    m_window.Invoke([] { g_ZEFOFunc.m_pComm->HoldLine(true); });
    for (auto request : requests) EXPECT_EQ(OnWindow(request), 0);
    m_window.Invoke([&] {
        queued = g_ZEFOFunc.m_pComm->m_txQueue.GetCount();
        g_ZEFOFunc.m_pComm->HoldLine(false);
    });
    EXPECT_EQ(queued, 0u) << "a request was queued while the line was held";
    EXPECT_EQ(OnWindow(&CZEFOFunc::RequestStatus), 1);
    ASSERT_TRUE(m_window.WaitForCount(Kind::FuncRxData, 1, 2000)) << "the status after the release";
    const auto received = m_peer.Requests();
    ASSERT_EQ(received.size(), 1u) << "only the request after the release reached the line";
    EXPECT_EQ(received[0].bytes[3], 0x21);
}
