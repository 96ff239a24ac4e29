// The console's Ctrl+C and Ctrl+Break handler: it takes those two events (the program goes
// on) and hands each to the window as one posted message; the other console events are left
// to the system. Called on a thread of its own, as the system calls it.
#include "cli/ConsoleInterrupt.h"
#include "tests/support/HostWindow.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr UINT kMessage = WM_APP + 7;

int PostedMessages(HWND window)
{
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, window, kMessage, kMessage, PM_REMOVE)) ++n;
    return n;
}

BOOL CallFromAnotherThread(DWORD event)
{
    BOOL handled = FALSE;
    std::thread([&] { handled = CConsoleInterrupt::Handler(event); }).join();
    return handled;
}

TEST(ConsoleInterrupt, CtrlCAndCtrlBreakBecomeOneMessageEachAndTheOtherEventsAreLeftAlone)
{
    CHostWindow host(L"", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
    const HWND window = host.Handle();
    ASSERT_NE(window, nullptr);
    {
        CConsoleInterrupt interrupt(window, kMessage);
        EXPECT_TRUE(CallFromAnotherThread(CTRL_C_EVENT));
        EXPECT_TRUE(CallFromAnotherThread(CTRL_BREAK_EVENT));
        EXPECT_EQ(PostedMessages(window), 2);
        EXPECT_FALSE(CallFromAnotherThread(CTRL_CLOSE_EVENT));
        EXPECT_FALSE(CallFromAnotherThread(CTRL_LOGOFF_EVENT));
        EXPECT_FALSE(CallFromAnotherThread(CTRL_SHUTDOWN_EVENT));
        EXPECT_EQ(PostedMessages(window), 0);
    }
    // Once the command is over, Ctrl+C ends the program as usual again.
    EXPECT_FALSE(CallFromAnotherThread(CTRL_C_EVENT));
    EXPECT_EQ(PostedMessages(window), 0);
}

} // namespace
