// The connection targets of the real program, driven from outside: the target list with the
// present ports, one named COM port opened on its own next to a foreign device, the reasons
// told when a target does not connect, and addresses that cannot be connected to.
// COM68 is the program's end of the rig (with its device node), COM69 the controller's. COM66
// is a foreign device (a UPS, a projector) listed before it, whose far end COM67 the test
// reads; COM60 is never linked, and COM63 is held by the test.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "sim/SimSocket.h"
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "tests/support/AppEndToEndFixture.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/FarEndPort.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"

namespace {

constexpr int kAppPort = 68;
constexpr int kSimPort = 69;
constexpr int kForeignPort = 66;
constexpr int kForeignFarEnd = 67;
constexpr int kMissingPort = 60;
constexpr int kHeldPort = 63;
const wchar_t kForeignDescription[] = L"Foreign Device UPS";

// A COM port that another program holds open. Wine keeps the share mode of files only, not of
// its serial devices (a second open of a pty port succeeds), so the port's name leads to a file
// here: the test's handle, opened without sharing, refuses every other open of the port as
// Windows refuses that of a port in use.
class CHeldPort {
public:
    explicit CHeldPort(int port) : m_strLink(LinkPath(port)), m_strFile(m_strLink + "-held")
    {
        if (!CVirtualComPair::RunUnixShell(": > '" + m_strFile + "'\nln -sfn '" + m_strFile + "' '" + m_strLink + "'"))
            return;
        m_hPort = CreateFileW((L"\\\\.\\COM" + std::to_wstring(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    }
    ~CHeldPort()
    {
        if (m_hPort != INVALID_HANDLE_VALUE) CloseHandle(m_hPort);
        CVirtualComPair::RunUnixShell("rm -f '" + m_strLink + "' '" + m_strFile + "'");
    }
    CHeldPort(const CHeldPort&) = delete;
    CHeldPort& operator=(const CHeldPort&) = delete;
    bool IsHeld() const { return m_hPort != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (m_hPort != INVALID_HANDLE_VALUE) CloseHandle(m_hPort);
        m_hPort = INVALID_HANDLE_VALUE;
    }

private:
    static std::string LinkPath(int port)
    {
        return CVirtualComPair::WinePrefix() + "/dosdevices/com" + std::to_string(port);
    }
    const std::string m_strLink;
    const std::string m_strFile;
    HANDLE m_hPort = INVALID_HANDLE_VALUE;
};

// A serial server on the loopback whose serial side is silent: it takes one connection and
// reads what comes, answering nothing.
class CSilentServer {
public:
    CSilentServer() : m_listener(SimLoopbackSocket(0, 1)), m_nPort(SimLocalPort(m_listener)) {}
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    int Port() const { return m_nPort; } // 0 when it could not listen
    // Takes the connection and reads until count bytes came; false after timeoutMs.
    bool Receive(size_t count, DWORD timeoutMs, std::vector<uint8_t>& bytes)
    {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (bytes.size() < count && GetTickCount64() < end) {
            SOCKET wait = m_peer.IsValid() ? m_peer.Get() : m_listener.Get();
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(wait, &ready);
            timeval step{0, 50000};
            if (select(0, &ready, nullptr, nullptr, &step) <= 0) continue;
            if (!m_peer.IsValid()) {
                m_peer.Reset(accept(m_listener, nullptr, nullptr));
                continue;
            }
            char buffer[64];
            const int got = recv(m_peer, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes.size() >= count;
    }

private:
    CSimSocket m_listener;
    CSimSocket m_peer;
    int m_nPort = 0;
};

class TargetEndToEnd : public AppEndToEndFixture {
protected:
    TargetEndToEnd() : AppEndToEndFixture(kAppPort, kSimPort, L"failed-target-") {}

    void SetUp() override
    {
        AppEndToEndFixture::SetUp();
        m_foreignPair = std::make_unique<CVirtualComPair>(kForeignPort, kForeignFarEnd);
        ASSERT_TRUE(m_foreignPair->IsReady()) << m_foreignPair->Error();
        m_foreignNode = std::make_unique<CPortDeviceNode>(L"COM" + std::to_wstring(kForeignPort), kForeignDescription);
        ASSERT_TRUE(m_foreignNode->IsRegistered());
        // The foreign device's side is open before the program starts, so every byte that
        // reaches its port waits there for the test.
        m_foreign = OpenFarEndPort(kForeignFarEnd, 0);
        ASSERT_NE(m_foreign, INVALID_HANDLE_VALUE);
    }

    void TearDown() override
    {
        AppEndToEndFixture::TearDown();
        if (m_foreign != INVALID_HANDLE_VALUE) CloseHandle(m_foreign);
        m_foreign = INVALID_HANDLE_VALUE;
        m_foreignNode.reset();
        m_foreignPair.reset();
    }

    // Connect pressed with the program's own port named while the controller answers nothing.
    void ConnectToSilentController()
    {
        SimFaultOptions silent;
        silent.silent = true;
        m_sim.SetFaults(silent);
        StartApp();
        ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"COM68"));
        ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    }

    std::wstring Status() { return m_app.Text(IDC_STATIC_STATUS); }
    bool WaitStatus(const std::wstring& text, DWORD timeoutMs)
    {
        return CAppUnderTest::WaitFor([&] { return Status() == text; }, timeoutMs);
    }
    bool PagesEnabled() { return m_app.IsEnabled(IDC_BUTTON_FACTORYRESET) && m_app.IsEnabled(IDC_EDIT_SYSTEMID); }

    // The language text of key with its "%s" filled in with name.
    std::wstring Filled(const wchar_t* key, const std::wstring& name)
    {
        std::wstring text = Lang(key);
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, name);
        return text;
    }

    // Every byte that reached the foreign device so far.
    std::vector<uint8_t> ForeignBytes()
    {
        std::vector<uint8_t> bytes;
        uint8_t buffer[256];
        DWORD got = 0;
        while (ReadFile(m_foreign, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        return bytes;
    }

    std::vector<std::wstring> ListEntries()
    {
        std::vector<std::wstring> entries;
        const int count = m_app.ComboCount(IDC_COMBO_TARGET);
        for (int i = 0; i < count; ++i) entries.push_back(m_app.ComboItem(IDC_COMBO_TARGET, i));
        return entries;
    }

    // Opens the target list as a click on its arrow does, and waits until it shows.
    bool DropDown()
    {
        HWND combo = m_app.Control(IDC_COMBO_TARGET);
        if (!combo || !PostMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0)) return false;
        return CAppUnderTest::WaitFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 5000);
    }
    void CloseDropDown() { SendMessageW(m_app.Control(IDC_COMBO_TARGET), CB_SHOWDROPDOWN, FALSE, 0); }

    std::unique_ptr<CVirtualComPair> m_foreignPair;
    std::unique_ptr<CPortDeviceNode> m_foreignNode;
    HANDLE m_foreign = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(TargetEndToEnd, ListShowsThePresentPortsWithTheirAdaptersAndRefreshesOnDropDownAndDeviceChange)
{
    StartApp();
    EXPECT_EQ(ListEntries(), std::vector<std::wstring>{L"SERIAL"}) << "the ports are listed when the list opens";

    ASSERT_TRUE(DropDown());
    const std::vector<std::wstring> both{L"SERIAL", L"COM66 - " + std::wstring(kForeignDescription),
                                         L"COM68 - Virtual serial port"};
    EXPECT_EQ(ListEntries(), both);
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), L"SERIAL") << "the chosen target stays chosen";
    CloseDropDown();

    // An adapter plugged in without a word to the windows is listed the next time the list opens.
    auto added = std::make_unique<CPortDeviceNode>(L"COM63", L"Added Adapter");
    ASSERT_TRUE(added->IsRegistered());
    // Text that begins no entry (the list would choose an entry it begins when it drops down).
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"com9"));
    ASSERT_TRUE(DropDown());
    EXPECT_EQ(ListEntries(), (std::vector<std::wstring>{L"SERIAL", L"COM63 - Added Adapter", both[1], both[2]}));
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), L"com9") << "typed text stays as typed";
    CloseDropDown();

    // Unplugged, as the system tells it: the list follows without being opened.
    added->Remove();
    m_foreignNode->Remove();
    CPortDeviceNode::BroadcastDeviceChange();
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.ComboCount(IDC_COMBO_TARGET) == 2; }, 5000))
        << "entries: " << m_app.ComboCount(IDC_COMBO_TARGET);
    EXPECT_EQ(ListEntries(), (std::vector<std::wstring>{L"SERIAL", both[2]}));
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), L"com9");
}

TEST_F(TargetEndToEnd, ComTargetConnectsOnItsPortOnlyAndTheForeignDeviceHearsNothing)
{
    StartApp();
    ASSERT_TRUE(DropDown());
    CloseDropDown();
    // Chosen as listed, with its adapter's name.
    const int entry = 2;
    ASSERT_EQ(m_app.ComboItem(IDC_COMBO_TARGET, entry), L"COM68 - Virtual serial port");
    HWND combo = m_app.Control(IDC_COMBO_TARGET);
    ASSERT_NE(SendMessageW(combo, CB_SETCURSEL, entry, 0), CB_ERR);

    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, 15000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
    ASSERT_TRUE(m_sim.WaitForFrame(0x21, 3000)); // the status request after the settings
    EXPECT_EQ(m_sim.Frames().front().bytes, (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u) << "one identity request";
    // Connected for a keep-alive's while: the foreign device, listed before the target, got no byte.
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 8000));
    EXPECT_TRUE(ForeignBytes().empty());
}

TEST_F(TargetEndToEnd, ConnectMessageNamesTheChosenPort)
{
    // Each reply comes 700 ms late (within the reply time): the connect message shows a while.
    SimFaultOptions faults;
    faults.replyDelayMs = 700;
    m_sim.SetFaults(faults);
    StartApp();
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"COM68"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    EXPECT_TRUE(WaitStatus(Filled(L"IDS_MSG_CONNECTING", L"COM68"), 3000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_FALSE(m_app.IsEnabled(IDC_COMBO_TARGET));
    ASSERT_TRUE(WaitStatus(Filled(L"IDS_MSG_CONNECT_PORT", L"COM68"), 5000))
        << "status: " << ::testing::PrintToString(Status());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return PagesEnabled(); }, 5000));
    EXPECT_TRUE(ForeignBytes().empty());
}

// A port that is not there, or that another program holds, is told with its name and reason;
// nothing else is tried, and the list can be used again.
struct FailedTargetCase {
    const char* name;
    int port;
    bool held; // the test holds the port open, as another program would
    const wchar_t* key;
};

class TargetFailure : public TargetEndToEnd, public ::testing::WithParamInterface<FailedTargetCase> {};

TEST_P(TargetFailure, IsToldWithTheNameAndTheReasonAndNoPortHearsAByte)
{
    const FailedTargetCase& c = GetParam();
    std::unique_ptr<CHeldPort> held;
    if (c.held) {
        held = std::make_unique<CHeldPort>(c.port);
        ASSERT_TRUE(held->IsHeld());
    }
    StartApp();
    const std::wstring name = L"COM" + std::to_wstring(c.port);
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, name));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    const bool told = WaitStatus(Filled(c.key, name), 10000);
    const std::wstring status = Status();
    if (held) held->Release();
    ASSERT_TRUE(told) << "status: " << ::testing::PrintToString(status);
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 3000));
    EXPECT_FALSE(PagesEnabled());
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), name);
    EXPECT_TRUE(ForeignBytes().empty());
    EXPECT_TRUE(m_sim.RawBytes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetFailure,
                         ::testing::Values(FailedTargetCase{"Missing", kMissingPort, false, L"IDS_MSG_TARGET_MISSING"},
                                           FailedTargetCase{"InUse", kHeldPort, true, L"IDS_MSG_TARGET_IN_USE"}),
                         [](const ::testing::TestParamInfo<FailedTargetCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TargetEndToEnd, PortWithoutAnAnsweringControllerIsToldAfterOneIdentityRequest)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSilentController());
    ASSERT_TRUE(WaitStatus(Filled(L"IDS_MSG_TARGET_SILENT", L"COM68"), 8000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
    // The one try is over. Connect once more: its request is the second one the controller
    // hears, with none between (a search or a retry would have gone on a second later).
    const double told = m_sim.NowMs();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 5000, 2));
    const std::vector<SimFrame> requests = m_sim.FramesWithCode(0x26);
    EXPECT_EQ(m_sim.Frames().size(), 2u);
    EXPECT_GE(requests[1].timeMs, told);
    EXPECT_TRUE(ForeignBytes().empty());
}

TEST_F(TargetEndToEnd, ConnectPressedDuringTheTryCancelsIt)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSilentController());
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 5000));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_COMBO_TARGET); }, 5000));
    EXPECT_EQ(Status(), L"");
}

// Text that names no target connects nowhere: the status line says why and no port is opened.
struct UnusableTargetCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* key;
};

class UnusableTarget : public TargetEndToEnd, public ::testing::WithParamInterface<UnusableTargetCase> {};

TEST_P(UnusableTarget, IsToldAndOpensNothing)
{
    const UnusableTargetCase& c = GetParam();
    StartApp();
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, c.text));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(WaitStatus(Filled(c.key, c.text), 5000)) << "status: " << ::testing::PrintToString(Status());
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
    EXPECT_EQ(m_app.ComboCount(IDC_COMBO_TARGET), 1) << "nothing that connects nowhere is listed";
    EXPECT_EQ(m_app.Text(IDC_COMBO_TARGET), c.text);
    // Nothing runs: the next Connect, on the controller's port, is a try of its own, whose
    // request is the first byte the controller hears, and a search would have written to the
    // foreign device at once.
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, L"COM68"));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(m_sim.WaitForFrame(0x26, 5000));
    EXPECT_EQ(m_sim.RawBytes(), (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    EXPECT_TRUE(ForeignBytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableTarget,
    ::testing::Values(UnusableTargetCase{"BareAddress", L"192.168.1.20", L"IDS_MSG_TARGET_NEEDS_PORT"},
                      UnusableTargetCase{"HostWithoutPort", L"rfc2217://serial-server", L"IDS_MSG_TARGET_NEEDS_PORT"},
                      UnusableTargetCase{"NoSuchComPortNumber", L"COM0", L"IDS_MSG_TARGET_INVALID"},
                      UnusableTargetCase{"NeitherPortNorAddress", L"my controller", L"IDS_MSG_TARGET_INVALID"}),
    [](const ::testing::TestParamInfo<UnusableTargetCase>& info) { return std::string(info.param.name); });

// A connection to a serial server has no device on this machine: a device change while it is
// tried leaves the try alone, which ends as any unanswered one does.
TEST_F(TargetEndToEnd, DeviceChangeLeavesANetworkTryAlone)
{
    CSilentServer server;
    ASSERT_NE(server.Port(), 0);
    StartApp();
    const std::wstring name = L"127.0.0.1:" + std::to_wstring(server.Port());
    ASSERT_TRUE(m_app.SetText(IDC_COMBO_TARGET, name));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Receive(6, 10000, request)) << "the identity request did not come";
    EXPECT_EQ(request, (std::vector<uint8_t>{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    CPortDeviceNode::BroadcastDeviceChange();
    ASSERT_TRUE(WaitStatus(Filled(L"IDS_MSG_TARGET_SILENT", name), 8000))
        << "status: " << ::testing::PrintToString(Status());
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
    EXPECT_TRUE(ForeignBytes().empty());
}
