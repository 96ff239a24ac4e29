#include "tests/serial/SerialPortFixture.h"
#include "tests/support/ProcessCounters.h"
#include <cstring>
#include <string>

namespace {

// This is the port under test: notifications are expected to carry its number, 11, as their
// wParam.
constexpr int kPortA = 11;
constexpr int kPortB = 12;
constexpr int kMissingPort = 19; // never linked into the prefix

class SerialPort : public SerialPortFixture {
protected:
    SerialPort() : SerialPortFixture(kPortA, kPortB) {}

    // Count of the far end's arrivals equal to the given record bytes, read as one
    // stream of sendings.
    size_t Sendings(const std::vector<uint8_t>& record) const
    {
        // Works on a copy, so bytes that arrive during the scan do not change the result.
        std::vector<uint8_t> bytes = m_far->Bytes();
        size_t n = 0;
        // The sum is compared, rather than a difference, because sizes are unsigned: with 2 bytes
        // held and a record of 3, 0 + 3 <= 2 is false and the loop ends at once. The record must
        // not be empty, since a match advances by its length.
        for (size_t i = 0; i + record.size() <= bytes.size();)
            if (memcmp(&bytes[i], record.data(), record.size()) == 0) {
                ++n;
                // A match is skipped whole, so sendings never overlap: A1 A2 A3 A1 A2 A3 counts as
                // 2.
                i += record.size();
            } else {
                // After a mismatch the scan moves one byte only, so a record is also found behind
                // foreign bytes.
                ++i;
            }
        return n;
    }
    // Tick of the first arrival of the byte, 0 when it never came.
    DWORD FirstArrival(uint8_t byte) const
    {
        for (const CFarEnd::Arrival& a : m_far->Arrivals())
            if (a.byte == byte) return a.tick;
        return 0;
    }
};

// The idle callback has no context; it counts into these.
volatile LONG g_idleCalls = 0;
// Slot n - 1 holds the tick of call n since the counter was last reset; later calls than the 64th
// are counted but not stored.
DWORD g_idleTicks[64];

void CountIdle()
{
    // The increment returns the new count, so the first call gets 1 and writes slot 0. Tests that
    // use the counter set it back to 0 before opening the port, as it is shared by the whole
    // process.
    LONG n = InterlockedIncrement(&g_idleCalls);
    if (n <= 64) g_idleTicks[n - 1] = GetTickCount();
}

} // namespace

struct DeviceNameCase {
    int port;
    const wchar_t* name;
};

class SerialPortDeviceName : public ::testing::TestWithParam<DeviceNameCase> {};

TEST_P(SerialPortDeviceName, PortsBelowTenUseTheDosNameOthersTheDeviceNamespace)
{
    wchar_t name[32];
    CSerialPort::DeviceName(GetParam().port, name, 32);
    EXPECT_STREQ(name, GetParam().name);
}

// The values 9 and 10 lie on either side of the change of name form. With the escapes resolved,
// the longer form reads \\.\COM10.
INSTANTIATE_TEST_SUITE_P(Table, SerialPortDeviceName,
                         ::testing::Values(DeviceNameCase{1, L"COM1:"}, DeviceNameCase{9, L"COM9:"},
                                           DeviceNameCase{10, L"\\\\.\\COM10"}, DeviceNameCase{11, L"\\\\.\\COM11"},
                                           DeviceNameCase{255, L"\\\\.\\COM255"}));

TEST(SerialPortClosed, OpenOfAMissingPortFailsAndStartsNoThread)
{
    CNotifyWindow window;
    CSerialPort port;
    port.m_nPort = kMissingPort;
    // Taken after the window and the port object exist, so that only threads started by Open
    // itself could change the count.
    const unsigned threadsBefore = ProcessCounters::Current().threads;
    EXPECT_EQ(port.Open(window.Handle()), -1);
    EXPECT_EQ(ProcessCounters::Current().threads, threadsBefore);
    EXPECT_FALSE(port.m_bOpen);
    EXPECT_EQ(port.m_hEventThread, nullptr);
    EXPECT_EQ(port.m_pTxThread, nullptr);
    EXPECT_EQ(port.m_pTimeoutThread, nullptr);
    EXPECT_EQ(port.m_hReplyEvent, nullptr);
    // The window handle is kept even though the open failed.
    EXPECT_EQ(port.m_hWnd, window.Handle());
}

TEST(SerialPortClosed, CloseOfANeverOpenedPortOnlyEmptiesTheBuffers)
{
    CSerialPort port;
    const uint8_t bytes[30] = {1, 2, 3};
    port.m_rxBuffer.Append(30, bytes);
    port.m_txQueue.Append(30, bytes);
    port.Close();
    EXPECT_EQ(port.m_rxBuffer.GetCount(), 0u);
    EXPECT_EQ(port.m_txQueue.GetCount(), 0u);
    EXPECT_EQ(port.m_hComm, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(port.m_bOpen);
    // Writing to a closed port reports 0 bytes written instead of failing in some other way.
    EXPECT_EQ(port.Write(bytes, 3), 0u);
}

TEST_F(SerialPort, OpensAndWritesDirectly)
{
    ASSERT_EQ(OpenPort(), 1);
    EXPECT_TRUE(m_port->m_bOpen);
    const uint8_t frame[] = {0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2};
    EXPECT_EQ(m_port->Write(frame, 6), 6u);
    ASSERT_TRUE(m_far->WaitForBytes(6, 2000));
    EXPECT_EQ(m_far->Bytes(), std::vector<uint8_t>(frame, frame + 6));
}

TEST_F(SerialPort, RecordWithoutReplyTimeoutIsWrittenOnceAndRemovedAfterAbout100Ms)
{
    ASSERT_EQ(OpenPort(), 1);
    const std::vector<uint8_t> record = {0xA1, 0xA2, 0xA3};
    // The third argument is the reply time-out in ms, where 0 means that no reply is awaited; the
    // fourth is the reply code expected, which a time-out report carries as its lParam.
    QueueRecord(*m_port, record, 0, 0x46);
    ASSERT_TRUE(m_far->WaitForBytes(3, 2000));
    const DWORD written = m_far->Arrivals().front().tick;
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_txQueue.GetCount() == 0; }, 2000));
    const DWORD removed = GetTickCount();
    // The start is the far end's arrival tick and the end is seen by polling, so the nominal 100
    // ms is checked with room on both sides.
    EXPECT_GE(removed - written, 70u);
    EXPECT_LE(removed - written, 600u);
    // Several times the 100 ms hold, so a second sending or a time-out report would have come by
    // now.
    Sleep(400);
    EXPECT_EQ(Sendings(record), 1u);
    EXPECT_EQ(m_window->Count(RxTimeout()), 0u);
}

TEST_F(SerialPort, UnansweredRecordIsReportedOncePerSendingAndDroppedWhenTheWindowSaysReplied)
{
    const std::vector<uint8_t> unanswered = {0xC1, 0xC2};
    const std::vector<uint8_t> next = {0xD1};
    constexpr size_t kDropAfter = 3;
    const auto onRxTimeout = m_window->SetHandler(RxTimeout(), [&](WPARAM, LPARAM) {
        if (m_window->Count(RxTimeout()) == kDropAfter) InterlockedExchange(&m_port->m_bReplied, 1);
    });
    ASSERT_EQ(OpenPort(), 1);
    QueueRecord(*m_port, unanswered, 150, 0x46);
    QueueRecord(*m_port, next, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return FirstArrival(0xD1) != 0; }, 5000));
    Sleep(300);
    EXPECT_EQ(Sendings(unanswered), kDropAfter);
    EXPECT_EQ(Sendings(next), 1u);
    const auto reports = m_window->Notifications(RxTimeout());
    ASSERT_EQ(reports.size(), kDropAfter);
    for (const auto& r : reports) {
        EXPECT_EQ(r.wParam, WPARAM(kPortA));
        EXPECT_EQ(r.lParam, LPARAM(0x46));
    }
    // Each report comes about one reply time-out after its sending.
    const auto arrivals = m_far->Arrivals();
    std::vector<DWORD> sent;
    for (const auto& a : arrivals)
        if (a.byte == 0xC1) sent.push_back(a.tick);
    ASSERT_EQ(sent.size(), kDropAfter);
    for (size_t i = 0; i < kDropAfter; ++i) {
        EXPECT_GE(reports[i].tick - sent[i], 100u) << "report " << i;
        EXPECT_LE(reports[i].tick - sent[i], 600u) << "report " << i;
    }
    EXPECT_EQ(m_port->m_txQueue.GetCount(), 0u);
}

TEST_F(SerialPort, ReplyShortlyAfterTheWriteReleasesTheNextRecordAtOnce)
{
    const std::vector<uint8_t> request = {0xE1, 0xE2};
    const std::vector<uint8_t> next = {0xB1};
    volatile LONG replyTick = 0;
    // The controller answers 10 ms after the request arrived.
    m_far->SetListener([&](const std::vector<uint8_t>& bytes) {
        if (bytes.front() != 0xE1) return;
        Sleep(10);
        const uint8_t reply = 0x46;
        InterlockedExchange(&replyTick, LONG(GetTickCount()));
        m_far->Write(&reply, 1);
    });
    // Reply matching as the frame layer does it.
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) {
        uint8_t b;
        while (m_port->m_rxBuffer.Take(&b, 1) == 1)
            if (b == 0x46 && m_port->m_nExpectedReply == 0x46) {
                InterlockedExchange(&m_port->m_bReplied, 1);
                InterlockedExchange(&m_port->m_nExpectedReply, 0);
                SetEvent(m_port->m_hReplyEvent);
            }
    });
    ASSERT_EQ(OpenPort(), 1);
    QueueRecord(*m_port, request, 1000, 0x46);
    QueueRecord(*m_port, next, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return FirstArrival(0xB1) != 0; }, 3000));
    const DWORD released = FirstArrival(0xB1) - DWORD(replyTick);
    EXPECT_LT(released, 400u) << "the next record waited for the reply time-out";
    Sleep(1200);
    EXPECT_EQ(m_window->Count(RxTimeout()), 0u);
    EXPECT_EQ(Sendings(request), 1u);
}

TEST_F(SerialPort, IdleCallbackRunsEveryIdlePeriodButNotWhileDirectWritesCome)
{
    InterlockedExchange(&g_idleCalls, 0);
    m_port->m_pfnIdle = CountIdle;
    m_port->m_nIdlePeriod = 3000;
    ASSERT_EQ(OpenPort(), 1);
    const DWORD opened = GetTickCount();
    ASSERT_TRUE(WaitUntil([] { return g_idleCalls >= 2; }, 9000));
    EXPECT_GE(g_idleTicks[0] - opened, 2500u);
    EXPECT_LE(g_idleTicks[0] - opened, 4500u);
    EXPECT_GE(g_idleTicks[1] - g_idleTicks[0], 2500u);
    EXPECT_LE(g_idleTicks[1] - g_idleTicks[0], 4500u);

    const LONG before = g_idleCalls;
    const uint8_t keepAlive = 0x5A;
    // Five writes a second apart span more than one 3000 ms period, so the callback would run in
    // between if writes did not put it off.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_port->Write(&keepAlive, 1), 1u);
        Sleep(1000);
    }
    EXPECT_EQ(g_idleCalls, before) << "the idle callback ran although writes came every second";
}

// The firmware upload holds the idle callback: nothing may go into the boot loader's stream.
TEST_F(SerialPort, HeldIdleCallbackNeverRunsAndStartsItsCountAgainOnRelease)
{
    InterlockedExchange(&g_idleCalls, 0);
    m_port->m_pfnIdle = CountIdle;
    m_port->m_nIdlePeriod = 300;
    ASSERT_EQ(OpenPort(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_idleCalls >= 1; }, 5000)) << "the idle callback runs unheld";
    m_port->HoldLine(true);
    EXPECT_TRUE(m_port->LineHeld());
    const LONG held = g_idleCalls;
    Sleep(1500);
    EXPECT_EQ(g_idleCalls, held) << "the idle callback ran while held";
    m_port->HoldLine(false);
    const DWORD released = GetTickCount();
    ASSERT_TRUE(WaitUntil([&] { return g_idleCalls > held; }, 5000)) << "not resumed after the release";
    EXPECT_GE(g_idleTicks[held] - released, 200u) << "the count starts again at the release";
}

// While the upload holds the line only its own writes reach it: a record offered meanwhile is
// refused and nothing of it is queued; after the release records are taken again.
TEST_F(SerialPort, HeldLineTakesNoRecordButTheHoldersOwnWrites)
{
    ASSERT_EQ(OpenPort(), 1);
    TransmitRecordHeader header{};
    header.byteSize = 8;
    header.length = 2;
    std::vector<uint8_t> record(sizeof header);
    memcpy(record.data(), &header, sizeof header);
    record.insert(record.end(), {0xB1, 0xB2});
    const uint32_t size = uint32_t(record.size());

    m_port->HoldLine(true);
    EXPECT_EQ(m_port->QueueRecord(record.data(), size), 0u);
    EXPECT_EQ(m_port->m_txQueue.GetCount(), 0u);
    const uint8_t own = 0xB9;
    EXPECT_EQ(m_port->Write(&own, 1), 1u);
    m_port->HoldLine(false);
    EXPECT_EQ(m_port->QueueRecord(record.data(), size), size);
    ASSERT_TRUE(m_far->WaitForBytes(3, 2000));
    EXPECT_EQ(m_far->Bytes(), (std::vector<uint8_t>{0xB9, 0xB1, 0xB2}));
}

TEST_F(SerialPort, BurstIsReadInPortionsOfAtMost1024EachReportedWithTheTotalHeld)
{
    std::vector<uint32_t> heldAtReport;
    const auto onRxData =
        m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) { heldAtReport.push_back(m_port->m_rxBuffer.GetCount()); });
    ASSERT_EQ(OpenPort(), 1);
    std::vector<uint8_t> burst(1500);
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = uint8_t(i * 13 + 5);
    ASSERT_TRUE(m_far->Write(burst.data(), burst.size()));
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_rxBuffer.GetCount() >= 1500; }, 3000));
    Sleep(100);
    std::vector<CNotifyWindow::Notification> reports;
    std::vector<uint32_t> held;
    ASSERT_TRUE(m_window->Run([&] {
        reports = m_window->Notifications(RxData());
        held = heldAtReport;
    }));
    ASSERT_GE(reports.size(), 2u);
    ASSERT_EQ(held.size(), reports.size());
    LPARAM previous = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].wParam, WPARAM(kPortA));
        EXPECT_EQ(reports[i].lParam, LPARAM(held[i])) << "report " << i;
        EXPECT_GT(reports[i].lParam, previous) << "report " << i;
        EXPECT_LE(reports[i].lParam - previous, 1024) << "report " << i;
        previous = reports[i].lParam;
    }
    EXPECT_EQ(previous, 1500);
    const uint8_t* head = m_port->m_rxBuffer.GetHead();
    EXPECT_EQ(std::vector<uint8_t>(head, head + 1500), burst);
}

// Between bursts the event thread may be waiting for the next byte in different ways (an
// event wait, or a read that holds until a byte comes, where the driver reports no events);
// whichever way, single bytes, short gaps and bursts after silence all arrive, in order.
TEST_F(SerialPort, BytesAfterSilenceTrickleAndBurstArriveCompleteAndInOrder)
{
    ASSERT_EQ(OpenPort(), 1);
    std::vector<uint8_t> sent;
    auto send = [&](size_t count, DWORD gapMs) {
        for (size_t i = 0; i < count; ++i) {
            // The value follows from the position in the whole stream, across all phases: 3, 10,
            // 17 and so on, modulo 256. The burst below goes on at position 151 with 151 * 7 + 3 =
            // 1060, sent as 36.
            const uint8_t b = uint8_t(sent.size() * 7 + 3);
            // A failed ASSERT leaves only this lambda, not the test, and requires it to return
            // void.
            ASSERT_TRUE(m_far->Write(&b, 1));
            sent.push_back(b);
            if (gapMs) Sleep(gapMs);
        }
    };
    Sleep(300); // silence first
    send(1, 0);
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_rxBuffer.GetCount() == 1; }, 2000)) << "a lone byte after silence";
    send(150, 2);
    Sleep(300);
    std::vector<uint8_t> burst(1200);
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = uint8_t((sent.size() + i) * 7 + 3);
    ASSERT_TRUE(m_far->Write(burst.data(), burst.size()));
    sent.insert(sent.end(), burst.begin(), burst.end());
    send(50, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_rxBuffer.GetCount() >= sent.size(); }, 5000))
        << m_port->m_rxBuffer.GetCount() << " of " << sent.size();
    // Gives surplus bytes time to arrive before the exact count of 1 + 150 + 1200 + 50 = 1401 is
    // checked.
    Sleep(50);
    ASSERT_EQ(m_port->m_rxBuffer.GetCount(), sent.size());
    const uint8_t* head = m_port->m_rxBuffer.GetHead();
    EXPECT_EQ(std::vector<uint8_t>(head, head + sent.size()), sent);
}

// The window takes in, while it handles a notification, what has arrived behind the bytes
// reported: a reply is then whole at once instead of after the window's next paint.
TEST_F(SerialPort, WindowTakesInWhatArrivedWhileItHandlesANotification)
{
    const uint8_t first = 0x41;
    const std::vector<uint8_t> behind = {0x10, 0x20, 0x30, 0x40, 0x50};
    uint32_t before = 0;
    uint32_t after = 0;
    bool handled = false;
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) {
        if (handled) return;
        handled = true;
        before = m_port->m_rxBuffer.GetCount();
        EXPECT_TRUE(m_far->Write(behind.data(), behind.size()));
        Sleep(150); // the bytes are in the driver, the event thread waits for this handler
        m_port->TakeArrivedBytes();
        after = m_port->m_rxBuffer.GetCount();
    });
    m_port->TakeArrivedBytes(); // no port open: nothing to take, nothing happens
    ASSERT_EQ(OpenPort(), 1);
    ASSERT_TRUE(m_far->Write(&first, 1));
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_rxBuffer.GetCount() >= 6; }, 3000));
    ASSERT_TRUE(m_window->Run([] {}));
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(after, 6u);
    const uint8_t* head = m_port->m_rxBuffer.GetHead();
    std::vector<uint8_t> expected = {first};
    expected.insert(expected.end(), behind.begin(), behind.end());
    EXPECT_EQ(std::vector<uint8_t>(head, head + 6), expected);
}

TEST_F(SerialPort, ReceiveBufferIsEmptyAfterCloseAndOpen)
{
    ASSERT_EQ(OpenPort(), 1);
    const uint8_t bytes[40] = {7, 7, 7};
    ASSERT_TRUE(m_far->Write(bytes, 40));
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_rxBuffer.GetCount() == 40; }, 2000));
    ASSERT_TRUE(m_far->Write(bytes, 40)); // more bytes on their way while the port closes
    m_port->Close();
    EXPECT_EQ(m_port->m_rxBuffer.GetCount(), 0u);
    ASSERT_EQ(OpenPort(), 1);
    // Bytes from before the close must not turn up in the new session.
    EXPECT_EQ(m_port->m_rxBuffer.GetCount(), 0u);
    EXPECT_EQ(m_port->m_txQueue.GetCount(), 0u);
}

TEST_F(SerialPort, RecordWithItsOwnLineSettingsSwitchesThePortForThatRecordOnly)
{
    volatile LONG baudDuring = 0;
    // Reads the line settings while the record's bytes are arriving, when the port should still be
    // at the record's own rate. If the query fails the value stays 0 and the test fails.
    m_far->SetListener([&](const std::vector<uint8_t>&) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (GetCommState(m_port->m_hComm, &dcb)) InterlockedExchange(&baudDuring, LONG(dcb.BaudRate));
    });
    ASSERT_EQ(OpenPort(), 1);
    QueueRecord(*m_port, {0x11, 0x22}, 0, 0, 4800);
    ASSERT_TRUE(m_far->WaitForBytes(2, 2000));
    ASSERT_TRUE(WaitUntil([&] { return m_port->m_txQueue.GetCount() == 0; }, 2000));
    // The record may leave the queue slightly before the port is switched back.
    Sleep(50);
    EXPECT_EQ(baudDuring, 4800);
    // The record's rate must not replace the configured one, which the port returns to.
    EXPECT_EQ(m_port->m_dwBaudRate, 9600u);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(m_port->m_hComm, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
}

TEST_F(SerialPort, RefusedLineSettingsFailOpenWithMinusTwoAndLeaveItClosed)
{
    struct Settings {
        DWORD baud;
        uint8_t byteSize;
    };
    // One bad rate and two byte sizes outside the accepted range. The result -2 tells refused
    // settings from a port that could not be opened, which gives -1.
    for (Settings bad : {Settings{0, 8}, Settings{9600, 9}, Settings{9600, 2}}) {
        m_port->m_dwBaudRate = bad.baud;
        m_port->m_nByteSize = bad.byteSize;
        const unsigned threadsBefore = ProcessCounters::Current().threads;
        EXPECT_EQ(OpenPort(), -2) << "baud " << bad.baud << ", byte size " << int(bad.byteSize);
        EXPECT_FALSE(m_port->m_bOpen);
        EXPECT_EQ(m_port->m_hComm, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ProcessCounters::Current().threads, threadsBefore);
    }
    m_port->m_dwBaudRate = 9600;
    m_port->m_nByteSize = 8;
    // The same object opens normally once its settings are valid, so the refusals left nothing
    // behind that blocks it.
    EXPECT_EQ(OpenPort(), 1);
}

namespace {
HANDLE g_refusedDevice = nullptr;
BOOL WINAPI RefuseTimeouts(HANDLE device, LPCOMMTIMEOUTS)
{
    g_refusedDevice = device;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
} // namespace

// A port that keeps its driver's own time-outs may hold a read until bytes come, and the
// event thread with it: Open fails as for refused line settings and closes the device.
TEST_F(SerialPort, RefusedTimeoutsFailOpenWithMinusTwoAndCloseTheDevice)
{
    m_port->m_pfnSetTimeouts = RefuseTimeouts;
    const unsigned threadsBefore = ProcessCounters::Current().threads;
    EXPECT_EQ(OpenPort(), -2);
    ASSERT_NE(g_refusedDevice, nullptr) << "the time-outs were never set";
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(g_refusedDevice, &flags)) << "the device was left open";
    EXPECT_FALSE(m_port->m_bOpen);
    EXPECT_EQ(m_port->m_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ProcessCounters::Current().threads, threadsBefore);
    m_port->m_pfnSetTimeouts = SetCommTimeouts;
    EXPECT_EQ(OpenPort(), 1);
}

TEST_F(SerialPort, IdleThreadsDoNotSpin)
{
    ASSERT_EQ(OpenPort(), 1);
    HANDLE threads[3] = {m_port->m_hEventThread, m_port->m_pTxThread, m_port->m_pTimeoutThread};
    // Sums the kernel and user time of the three threads. A FILETIME counts units of 100 ns in two
    // 32-bit halves, so they are joined first and divided by 10000 to give ms; all bits set marks
    // a failed query.
    auto busy = [&] {
        ULONGLONG total = 0;
        for (HANDLE t : threads) {
            FILETIME created, exited, kernel, user;
            if (!GetThreadTimes(t, &created, &exited, &kernel, &user)) return ~0ull;
            total += (ULONGLONG(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                     (ULONGLONG(user.dwHighDateTime) << 32 | user.dwLowDateTime);
        }
        return total / 10000; // ms
    };
    const ULONGLONG before = busy();
    ASSERT_NE(before, ~0ull);
    Sleep(2000);
    // Equals a fifth of one processor for the three threads together; a single spinning thread
    // would use far more. A failed second query also fails here, as its mark gives a huge
    // difference.
    EXPECT_LT(busy() - before, 400u) << "ms of processor time in 2 s without traffic";
}
