// The controller search over virtual COM pairs whose program ends are listed by device
// nodes: COM22, COM24, COM26 and COM28 for the program, the controller's ends one above.
#include "protocol/ZEFOFunc.h"
#include "serial/PortDiscovery.h"
#include "tests/protocol/FrameTestUtil.h"
#include "tests/protocol/ScriptedPeer.h"
#include "tests/protocol/FormStandIn.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"
#include <gtest/gtest.h>
#include <memory>

using Bytes = std::vector<uint8_t>;
using Event = CFormStandIn::Event;
using Kind = CFormStandIn::Kind;

namespace {

// The reply the scripted controllers give to request 0x26. Once it is decoded the window records
// FuncRxData with 0x46, which is what Identified looks for.
const Bytes kIdentity = IdentityReply("ZE-FODN-8", 0x38, 2, 5, 6, 1);

// Tries of the search in order: port number and whether it opened.
std::vector<std::pair<int, bool>> Tries(const std::vector<Event>& events)
{
    std::vector<std::pair<int, bool>> tries;
    for (const auto& e : events)
        if (e.kind == Kind::Tried) tries.emplace_back(int(e.wParam), e.lParam == 1);
    return tries;
}

const Event* Find(const std::vector<Event>& events, Kind kind, size_t nth = 0)
{
    // nth counts from 0 and goes down only on events of the wanted kind, since the right side of
    // && is skipped for the others. The result points into the caller's vector, so that vector
    // must be a named copy that outlives it.
    for (const auto& e : events)
        if (e.kind == kind && nth-- == 0) return &e;
    return nullptr;
}

bool Identified(const std::vector<Event>& events)
{
    for (const auto& e : events)
        if (e.kind == Kind::FuncRxData && e.wParam == 0x46) return true;
    return false;
}

} // namespace

TEST(Search, ControllerOnTheHigherPortIsFoundAfterTheLowerTimesOut)
{
    CVirtualComPair low(22, 23), high(24, 25);
    ASSERT_TRUE(low.IsReady()) << low.Error();
    ASSERT_TRUE(high.IsReady()) << high.Error();
    CPortDeviceNode lowNode(L"COM22"), highNode(L"COM24");
    ASSERT_TRUE(lowNode.IsRegistered() && highNode.IsRegistered());
    // silent is given no answer: it records the request but stays quiet, which is what makes the
    // lower port time out.
    CScriptedPeer silent, controller;
    ASSERT_TRUE(silent.Start(23));
    ASSERT_TRUE(controller.Start(25));
    controller.Answer(0x26, kIdentity);

    CFormStandIn window;
    ASSERT_TRUE(window.IsReady());
    window.StartSearch();
    // The limit has to cover the whole reply time-out on COM22 and the close of that port before
    // COM24 is tried.
    ASSERT_TRUE(window.WaitFor(Identified, 6000));
    const auto events = window.Events();

    const auto tries = Tries(events);
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[0], std::make_pair(22, true));
    EXPECT_EQ(tries[1], std::make_pair(24, true));
    // The lower port got the identity request and was given up after its reply time-out.
    ASSERT_EQ(silent.RequestsWithCode(0x26).size(), 1u);
    const Event* timeout = Find(events, Kind::RxTimeout);
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->wParam, 22u);
    EXPECT_EQ(timeout->lParam, 0x46);
    // Time from the far end reading the request to the window recording the time-out. Requests are
    // queued with a reply time-out of 1000 ms, so 800 to 2500 leaves room for coarse ticks and a
    // busy machine.
    const DWORD waited = timeout->tick - silent.RequestsWithCode(0x26)[0].tick;
    EXPECT_GE(waited, 800u);
    EXPECT_LE(waited, 2500u);
    EXPECT_EQ(controller.RequestsWithCode(0x26).size(), 1u);
    // Both ports opened, so the search had no reason to pause on its timer; the step to COM24 came
    // from the reply time-out alone.
    EXPECT_TRUE(window.EventsOf(Kind::SearchTimer).empty());

    // Found: a further step without start does nothing.
    int port = 0, open = 0, scanning = 1;
    EXPECT_EQ(window.ScanStep(0), 0);
    // The port object belongs to the window's thread, so its fields are copied out there and
    // compared here.
    window.Invoke([&] {
        port = g_ZEFOFunc.m_pComm->m_nPort;
        open = g_ZEFOFunc.m_pComm->m_bOpen;
        scanning = g_ZEFOFunc.m_pComm->m_bScanning;
    });
    EXPECT_EQ(port, 24);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(scanning, 0);
    // Gives a request sent by mistake time to arrive; the counts below must be the same as before
    // the pause.
    Sleep(300);
    EXPECT_EQ(controller.RequestsWithCode(0x26).size(), 1u);
    EXPECT_EQ(silent.RequestsWithCode(0x26).size(), 1u);
    EXPECT_EQ(Tries(window.Events()).size(), 2u);
}

TEST(Search, PortThatAppearsBetweenPassesIsTriedOnTheNextPass)
{
    // Both pairs exist from the start, but COM28 has no device node yet, so the search cannot list
    // it. Registering the node later acts as plugging the port in.
    CVirtualComPair first(26, 27), later(28, 29);
    ASSERT_TRUE(first.IsReady()) << first.Error();
    ASSERT_TRUE(later.IsReady()) << later.Error();
    CPortDeviceNode firstNode(L"COM26");
    CScriptedPeer silent, controller;
    ASSERT_TRUE(silent.Start(27));
    ASSERT_TRUE(controller.Start(29));
    controller.Answer(0x26, kIdentity);

    CFormStandIn window;
    ASSERT_TRUE(window.IsReady());
    window.StartSearch();
    // Once COM26 has been asked, the first pass is under way with COM26 as its only port, so the
    // new node can first count in the second pass.
    ASSERT_TRUE(silent.WaitForRequests(0x26, 1, 2000));
    // Plugged in while the first pass is on its only port.
    CPortDeviceNode laterNode(L"COM28");
    ASSERT_TRUE(laterNode.IsRegistered());

    ASSERT_TRUE(window.WaitFor(Identified, 8000));
    const auto tries = Tries(window.Events());
    // Pass one tries 26; pass two tries 26 again and then 28, which answers. That makes three
    // tries.
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_EQ(tries[0], std::make_pair(26, true));
    EXPECT_EQ(tries[1], std::make_pair(26, true)); // the second pass starts at the lowest port
    EXPECT_EQ(tries[2], std::make_pair(28, true));
    // One time-out for each pass over COM26; COM28 replied and added none.
    EXPECT_EQ(window.EventsOf(Kind::RxTimeout).size(), 2u);
}

TEST(Search, WithoutPortsTheSearchPollsEvery500ms)
{
    std::vector<uint8_t> present;
    // A node left over from elsewhere would give the search a port to try and spoil the checks
    // below, so the test stops here if the list is not empty.
    ASSERT_EQ(BuildPortList(present), 0) << "device nodes of COM ports were left in this prefix";
    CFormStandIn window;
    ASSERT_TRUE(window.IsReady());
    window.StartSearch();
    ASSERT_TRUE(window.WaitForCount(Kind::SearchTimer, 4, 4000));
    const auto timers = window.EventsOf(Kind::SearchTimer);
    // Four timers give at least three gaps. The nominal gap is 500 ms; the bounds of 400 and 1200
    // allow for timer jitter and scheduling.
    for (size_t i = 1; i < timers.size(); ++i) {
        const DWORD gap = timers[i].tick - timers[i - 1].tick;
        EXPECT_GE(gap, 400u) << i;
        EXPECT_LE(gap, 1200u) << i;
    }
    EXPECT_TRUE(window.EventsOf(Kind::FuncRxData).empty());
    EXPECT_TRUE(Tries(window.Events()).empty()); // no port number ever came back
    // Each timer continues the search through RWM_SERIALPORT__RXTIMEOUT (0, 1).
    const auto timeouts = window.EventsOf(Kind::RxTimeout);
    // Three and not four: the wait ends when the fourth timer is recorded, and the message that
    // timer leads to may not have been handled yet.
    ASSERT_GE(timeouts.size(), 3u);
    EXPECT_EQ(timeouts[0].wParam, 0u);
    EXPECT_EQ(timeouts[0].lParam, 1);
}

TEST(Search, PortThatCannotBeOpenedIsSkippedAfter500ms)
{
    // COM22 is listed but has no device behind it.
    CVirtualComPair high(24, 25);
    ASSERT_TRUE(high.IsReady()) << high.Error();
    CPortDeviceNode missing(L"COM22"), present(L"COM24");
    CScriptedPeer controller;
    ASSERT_TRUE(controller.Start(25));
    controller.Answer(0x26, kIdentity);

    CFormStandIn window;
    ASSERT_TRUE(window.IsReady());
    window.StartSearch();
    ASSERT_TRUE(window.WaitFor(Identified, 5000));
    const auto events = window.Events();
    const auto tries = Tries(events);
    ASSERT_EQ(tries.size(), 2u);
    // The failed open is still recorded as a try, with false, which shows that COM22 was listed
    // and not passed over.
    EXPECT_EQ(tries[0], std::make_pair(22, false));
    EXPECT_EQ(tries[1], std::make_pair(24, true));
    const Event* timer = Find(events, Kind::SearchTimer);
    ASSERT_NE(timer, nullptr);
    // One timer for the failed open of COM22; COM24 opened and answered, so no second pause
    // followed.
    EXPECT_EQ(window.EventsOf(Kind::SearchTimer).size(), 1u);
}

TEST(Search, PortAddedWhileNoneWasPresentIsPickedUp)
{
    CVirtualComPair pair(26, 27);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    CScriptedPeer controller;
    // The controller listens before the search begins, but without a node for COM26 the search has
    // nothing to try.
    ASSERT_TRUE(controller.Start(27));
    controller.Answer(0x26, kIdentity);

    CFormStandIn window;
    ASSERT_TRUE(window.IsReady());
    window.StartSearch();
    // Two timers show that the search has gone through empty passes and is still polling when the
    // node appears.
    ASSERT_TRUE(window.WaitForCount(Kind::SearchTimer, 2, 3000));
    CPortDeviceNode node(L"COM26");
    ASSERT_TRUE(window.WaitFor(Identified, 4000));
    const auto tries = Tries(window.Events());
    // Empty passes leave no try behind, so the single entry is the successful one on COM26.
    ASSERT_EQ(tries.size(), 1u);
    EXPECT_EQ(tries[0], std::make_pair(26, true));
}
