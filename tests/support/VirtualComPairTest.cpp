/*
 * Checks two test helpers. The port pair is tested by sending bytes from one end to the other, and
 * by trying to open an end after the pair is destroyed; the two port tests use different port
 * numbers and open them through OpenPort. The process counters are tested by comparing snapshots
 * taken before, during and after a thread and some events exist.
 */
#include "tests/support/ProcessCounters.h"
#include "tests/support/VirtualComPair.h"
#include <vector>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

HANDLE OpenPort(int port)
{
    wchar_t name[32];
    swprintf(name, 32, L"\\\\.\\COM%d", port);
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

TEST(VirtualComPair, BytesWrittenOnOneEndArriveOnTheOther)
{
    CVirtualComPair pair(41, 42);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    HANDLE a = OpenPort(41);
    HANDLE b = OpenPort(42);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS t{};
    // With the total constant alone set, a read returns after at most 2 s with whatever came, so a
    // silent line ends the loop below with r == 0 instead of hanging it.
    t.ReadTotalTimeoutConstant = 2000;
    SetCommTimeouts(b, &t);
    // The length is passed as 6 because the message holds a zero byte and the literal adds a
    // terminator of its own.
    const char msg[] = "\xF1\x41\x00\x26\x67\xF2";
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(a, msg, 6, &n, nullptr));
    char got[6] = {};
    DWORD total = 0;
    while (total < 6) {
        DWORD r = 0;
        ASSERT_TRUE(ReadFile(b, got + total, 6 - total, &r, nullptr));
        if (r == 0) break;
        total += r;
    }
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(0, memcmp(got, msg, 6));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(VirtualComPair, DestroyedPairCannotBeOpened)
{
    CVirtualComPair pair(43, 44);
    ASSERT_TRUE(pair.IsReady()) << pair.Error();
    pair.Destroy();
    HANDLE a = OpenPort(43);
    EXPECT_EQ(a, INVALID_HANDLE_VALUE);
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
}

namespace {
// The system's lists catch up with a thread's end a little later; wait until they agree.
ProcessCounters SettledCounters(unsigned threads, unsigned handles)
{
    ProcessCounters c = ProcessCounters::Current();
    // Polls for at most 50 x 20 ms, about 1 s, and returns the last reading whether it agrees or
    // not, so the caller still has to compare it.
    for (int i = 0; i < 50 && (c.threads != threads || c.handles != handles); ++i) {
        Sleep(20);
        c = ProcessCounters::Current();
    }
    return c;
}
} // namespace

TEST(ProcessCounters, SeeThreadsAndHandlesComeAndGo)
{
    ProcessCounters::Current(); // the first query loads what it needs
    ProcessCounters before = ProcessCounters::Current();
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> events;
    for (int i = 0; i < 10; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* e) -> DWORD { return WaitForSingleObject(e, 10000); }, stop, 0, nullptr);
    Sleep(100);
    ProcessCounters during = ProcessCounters::Current();
    EXPECT_EQ(during.threads, before.threads + 1);
    // Ten events and the stop event make 11; the thread's own handle comes on top, hence "at
    // least".
    EXPECT_GE(during.handles, before.handles + 11);
    EXPECT_GT(during.privateBytes, 0u);
    SetEvent(stop);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    for (HANDLE e : events) CloseHandle(e);
    CloseHandle(stop);
    ProcessCounters after = SettledCounters(before.threads, before.handles);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.handles, before.handles);
}
