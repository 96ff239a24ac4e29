// Close really ends the threads of an opening, never hangs when the window's own thread
// closes the port from a notification, and leaves nothing that touches the port object.
#include "base/ScopedHandle.h"
#include "tests/serial/SerialPortFixture.h"
#include "tests/support/ProcessCounters.h"
#include <cstdio>
#include <new>

namespace {

constexpr int kPortA = 50;
constexpr int kPortB = 51;
constexpr int kCycles = 200;
constexpr int kRepeats = 100;

volatile LONG g_idleCalls = 0;
void CountIdle()
{
    InterlockedIncrement(&g_idleCalls);
}

class SerialPortTeardown : public SerialPortFixture {
protected:
    SerialPortTeardown() : SerialPortFixture(kPortA, kPortB) {}

    struct Counts {
        unsigned threads;
        unsigned handles;
    };
    static Counts Now()
    {
        const ProcessCounters c = ProcessCounters::Current();
        return Counts{c.threads, c.handles};
    }

    // Thread and handle counts come back to where they were; a thread that was left in
    // its notification ends right after it, so allow a short settle. Every run also checks
    // that each thread of each opening ended, so the counts get the slack of what Wine
    // starts for itself now and then (a worker of its own and its handles); a leak of the
    // port grows with the 100 or 200 openings, far beyond it.
    static constexpr unsigned kWineThreadSlack = 1;
    static constexpr unsigned kWineHandleSlack = 4;
    void ExpectCountsBackTo(const Counts& before, const char* what)
    {
        ASSERT_GT(before.handles, 0u) << "the handle count is not available";
        Counts now = Now();
        for (int i = 0; i < 300 && (now.threads > before.threads || now.handles > before.handles); ++i) {
            Sleep(10);
            now = Now();
        }
        printf("[ counts   ] %s: threads %u -> %u, handles %u -> %u\n", what, before.threads, now.threads,
               before.handles, now.handles);
        EXPECT_LE(now.threads, before.threads + kWineThreadSlack) << what;
        EXPECT_LE(now.handles, before.handles + kWineHandleSlack) << what;
    }

    // Duplicates of the three thread handles of the current opening.
    struct Threads {
        CScopedHandle event, transmit, timeout;
    };
    Threads DuplicateThreads(CSerialPort& port)
    {
        Threads t;
        HANDLE self = GetCurrentProcess();
        HANDLE h = nullptr;
        if (DuplicateHandle(self, port.m_hEventThread, self, &h, SYNCHRONIZE, FALSE, 0)) t.event.Reset(h);
        if (DuplicateHandle(self, port.m_pTxThread, self, &h, SYNCHRONIZE, FALSE, 0)) t.transmit.Reset(h);
        if (DuplicateHandle(self, port.m_pTimeoutThread, self, &h, SYNCHRONIZE, FALSE, 0)) t.timeout.Reset(h);
        return t;
    }
    static bool Ended(const CScopedHandle& thread, DWORD waitMs = 0)
    {
        return thread.IsValid() && WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0;
    }

    // Open on the window's thread, as the main form does it.
    void OpenOnWindowThread()
    {
        int result = 0;
        if (!m_window->Run([&] { result = OpenPort(); }, 10000)) FailHung("Open");
        ASSERT_EQ(result, 1);
    }
};

} // namespace

TEST_F(SerialPortTeardown, AllThreeThreadsHaveEndedWhenCloseReturns)
{
    m_port->m_pfnIdle = CountIdle;
    m_port->m_nIdlePeriod = 10;
    ASSERT_EQ(OpenPort(), 1);
    QueueRecord(*m_port, {0x01, 0x02}, 500, 0x46); // the time-out thread is armed
    ASSERT_TRUE(m_far->WaitForBytes(2, 2000));
    Threads t = DuplicateThreads(*m_port);
    ASSERT_TRUE(t.event.IsValid() && t.transmit.IsValid() && t.timeout.IsValid());
    m_port->Close();
    EXPECT_TRUE(Ended(t.event));
    EXPECT_TRUE(Ended(t.transmit));
    EXPECT_TRUE(Ended(t.timeout));
    EXPECT_EQ(m_port->m_hEventThread, nullptr);
    EXPECT_EQ(m_port->m_hReplyEvent, nullptr);
    EXPECT_EQ(m_port->m_hComm, INVALID_HANDLE_VALUE);
}

TEST_F(SerialPortTeardown, TwoHundredOpenCloseCyclesLeaveThreadAndHandleCountsUnchanged)
{
    m_port->m_pfnIdle = CountIdle;
    m_port->m_nIdlePeriod = 10;
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) { m_port->m_rxBuffer.Clear(); });
    // A first cycle creates what the process keeps anyway (Wine's own threads and handles).
    ASSERT_EQ(OpenPort(), 1);
    m_port->Close();
    const Counts before = Now();
    const uint8_t byte = 0x33;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(OpenPort(), 1) << "cycle " << i;
        if (i == 0) {
            // The counters do see an opening: three threads more, and its handles (a worker
            // Wine starts for itself may be counted too).
            const Counts open = Now();
            EXPECT_GE(open.threads, before.threads + 3);
            EXPECT_LE(open.threads, before.threads + 3 + kWineThreadSlack);
            EXPECT_GT(open.handles, before.handles);
        }
        Threads t = DuplicateThreads(*m_port);
        // Busy threads: a supervised record in flight, bytes arriving, the idle callback.
        QueueRecord(*m_port, {0x10, uint8_t(i)}, 30, 0x46);
        m_far->Write(&byte, 1);
        Sleep(i % 4 == 0 ? 40 : 3);
        m_port->Close();
        EXPECT_TRUE(Ended(t.event) && Ended(t.transmit) && Ended(t.timeout)) << "cycle " << i;
    }
    ExpectCountsBackTo(before, "200 Open/Close cycles");
}

TEST_F(SerialPortTeardown, CloseFromTheTimeoutHandlerNeverHangs)
{
    CScopedHandle closed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const auto onRxTimeout = m_window->SetHandler(RxTimeout(), [&](WPARAM, LPARAM) {
        // As the main form does: the reply did not come, so the port is closed at once.
        InterlockedExchange(&m_port->m_bReplied, 1);
        m_port->Close();
        SetEvent(closed);
    });
    OpenOnWindowThread();
    m_port->Close();
    const Counts before = Now();
    for (int i = 0; i < kRepeats; ++i) {
        OpenOnWindowThread();
        Threads t = DuplicateThreads(*m_port);
        QueueRecord(*m_port, {0x20, uint8_t(i)}, 20, 0x46);
        if (WaitForSingleObject(closed, 10000) != WAIT_OBJECT_0) FailHung("Close inside RWM_SERIALPORT__RXTIMEOUT");
        // The time-out thread was left inside its notification; it ends right after it.
        EXPECT_TRUE(Ended(t.event));
        EXPECT_TRUE(Ended(t.transmit));
        EXPECT_TRUE(Ended(t.timeout, 2000)) << "repeat " << i;
    }
    EXPECT_EQ(m_window->Count(RxTimeout()), size_t(kRepeats));
    ExpectCountsBackTo(before, "100 closes inside RWM_SERIALPORT__RXTIMEOUT");
}

TEST_F(SerialPortTeardown, CloseFromTheRxDataHandlerNeverHangs)
{
    CScopedHandle closed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) {
        if (!m_port->m_bOpen) return; // a late notification of an opening already closed
        m_port->Close();
        SetEvent(closed);
    });
    OpenOnWindowThread();
    m_port->Close();
    const Counts before = Now();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < kRepeats; ++i) {
        OpenOnWindowThread();
        Threads t = DuplicateThreads(*m_port);
        m_far->Write(bytes, 1 + i % 8);
        if (WaitForSingleObject(closed, 10000) != WAIT_OBJECT_0) FailHung("Close inside RWM_SERIALPORT__RXDATA");
        EXPECT_TRUE(Ended(t.transmit));
        EXPECT_TRUE(Ended(t.timeout));
        EXPECT_TRUE(Ended(t.event, 2000)) << "repeat " << i;
    }
    ExpectCountsBackTo(before, "100 closes inside RWM_SERIALPORT__RXDATA");
}

TEST_F(SerialPortTeardown, CloseWhileTheRxDataNotificationWaitsForTheWindowNeverHangs)
{
    volatile LONG late = 0;
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) {
        if (!m_port->m_bOpen) InterlockedIncrement(&late);
    });
    OpenOnWindowThread();
    m_port->Close();
    const Counts before = Now();
    const uint8_t bytes[4] = {9, 8, 7, 6};
    for (int i = 0; i < kRepeats; ++i) {
        OpenOnWindowThread();
        Threads t = DuplicateThreads(*m_port);
        // The window's thread is busy (not handling messages) while the bytes arrive, so
        // the event thread's notification is waiting for it when it closes the port.
        bool done = m_window->Run(
            [&] {
                m_far->Write(bytes, 4);
                WaitUntil([&] { return m_port->m_rxBuffer.GetCount() > 0; }, 2000);
                Sleep(2);
                m_port->Close();
            },
            10000);
        if (!done) FailHung("Close while RWM_SERIALPORT__RXDATA waits");
        EXPECT_TRUE(Ended(t.transmit));
        EXPECT_TRUE(Ended(t.timeout));
        EXPECT_TRUE(Ended(t.event, 2000)) << "repeat " << i;
    }
    printf("[ late     ] %ld notifications reached the window after Close\n", long(late));
    ExpectCountsBackTo(before, "100 closes while RWM_SERIALPORT__RXDATA waits");
}

// The port object lives in pages of its own; right after Close it is destroyed and its
// pages are made inaccessible, so any later touch by a thread or the idle callback
// would crash this test.
TEST_F(SerialPortTeardown, NothingTouchesThePortObjectAfterCloseReturned)
{
    const SIZE_T size = (sizeof(CSerialPort) + 4095) / 4096 * 4096;
    CSerialPort* volatile live = nullptr;
    CScopedHandle closed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const auto onRxTimeout = m_window->SetHandler(RxTimeout(), [&](WPARAM, LPARAM) {
        CSerialPort* port = live;
        if (port == nullptr) return;
        port->Close();
        port->~CSerialPort();
        live = nullptr;
        SetEvent(closed);
    });
    const auto onRxData = m_window->SetHandler(RxData(), [&](WPARAM, LPARAM) {
        CSerialPort* port = live;
        if (port != nullptr) port->m_rxBuffer.Clear();
    });
    std::vector<void*> pages;
    const uint8_t bytes[16] = {};
    for (int i = 0; i < 40; ++i) {
        void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(memory, nullptr);
        pages.push_back(memory);
        CSerialPort* port = new (memory) CSerialPort();
        port->m_nPort = kPortA;
        port->m_nTxPeriod = 10;
        port->m_pfnIdle = CountIdle;
        port->m_nIdlePeriod = 10;
        int result = 0;
        if (!m_window->Run([&] {
                result = port->Open(m_window->Handle());
                live = port;
            }))
            FailHung("Open");
        ASSERT_EQ(result, 1);
        m_far->Write(bytes, 16);
        if (i % 2 == 0) {
            // Closed by the window's thread inside the time-out report.
            QueueRecord(*port, {0x30, uint8_t(i)}, 20, 0x46);
            if (WaitForSingleObject(closed, 10000) != WAIT_OBJECT_0) FailHung("Close inside the report");
        } else {
            // Closed by the window's thread while the threads are busy.
            QueueRecord(*port, {0x31, uint8_t(i)}, 0, 0);
            Sleep(15);
            if (!m_window->Run([&] {
                    port->Close();
                    port->~CSerialPort();
                    live = nullptr;
                }))
                FailHung("Close");
        }
        const LONG idleAtClose = g_idleCalls;
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(memory, size, PAGE_NOACCESS, &old));
        Sleep(30);
        EXPECT_EQ(g_idleCalls, idleAtClose) << "the idle callback ran after Close returned";
    }
    Sleep(1000);
    for (void* memory : pages) VirtualFree(memory, 0, MEM_RELEASE);
}

namespace {
CSerialPort* volatile g_closeFromIdle = nullptr;
volatile LONG g_closedFromIdle = 0;
void CloseFromIdle()
{
    CSerialPort* port = g_closeFromIdle;
    if (port == nullptr) return;
    g_closeFromIdle = nullptr;
    port->Close();
    InterlockedExchange(&g_closedFromIdle, 1);
}
} // namespace

TEST_F(SerialPortTeardown, CloseFromTheIdleCallbackNeverHangs)
{
    g_closeFromIdle = m_port.get();
    g_closedFromIdle = 0;
    m_port->m_pfnIdle = CloseFromIdle;
    m_port->m_nIdlePeriod = 50;
    ASSERT_EQ(OpenPort(), 1);
    Threads t = DuplicateThreads(*m_port);
    if (!WaitUntil([] { return g_closedFromIdle != 0; }, 5000)) FailHung("Close inside the idle callback");
    EXPECT_TRUE(Ended(t.event, 2000));
    EXPECT_TRUE(Ended(t.timeout, 2000));
    EXPECT_TRUE(Ended(t.transmit, 2000));
    EXPECT_FALSE(m_port->m_bOpen);
}
