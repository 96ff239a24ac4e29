#pragma once
// CTestNotifyWindow: a hidden window on a thread of its own with a message loop, standing
// in for the main form as the window the serial port and the frame layer report to. It
// reacts as the main form does:
//   RWM_SERIALPORT__RXTIMEOUT for the current port or 0: set m_bReplied, Close, ScanStep(0);
//   timer 1042: kill it and post RWM_SERIALPORT__RXTIMEOUT (0, 1) to itself;
//   RWM_SERIALPORT__RXDATA for the current port: PumpReceive;
//   RWM_ZEFOFUNC__RXDATA 0x46 while not connected: set m_bConnected, clear m_bScanning.
// and records each of these, and every port the search tried, with its tick.
//
// All calls on g_ZEFOFunc and its port object are made on the window's thread: tests run
// them there through Invoke.
#include "tests/support/WindowThread.h"
#include <windows.h>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class CTestNotifyWindow {
public:
    enum Kind { RxTimeout, SearchTimer, FuncRxData, Tried };
    struct Event {
        DWORD tick;
        Kind kind;
        WPARAM wParam;   // RxTimeout, FuncRxData: as received; Tried: the port number
        LPARAM lParam;   // RxTimeout, FuncRxData: as received; Tried: 1 when the port opened
    };

    CTestNotifyWindow();
    ~CTestNotifyWindow();   // closes any connection of g_ZEFOFunc, then ends the thread
    CTestNotifyWindow(const CTestNotifyWindow&) = delete;
    CTestNotifyWindow& operator=(const CTestNotifyWindow&) = delete;

    HWND Handle() const { return m_window.Handle(); }
    bool IsReady() const { return m_window.Handle() != nullptr; }

    // Runs f on the window's thread and returns when it is done.
    void Invoke(const std::function<void()>& f) { m_window.Invoke(f); }

    // On the window's thread: m_hNotifyWnd = this window, CreatePort, ScanStep(1).
    void StartSearch();
    // On the window's thread: ScanStep(start) on the current port object, recorded as a try.
    int ScanStep(int start);

    std::vector<Event> Events();
    std::vector<Event> EventsOf(Kind kind);
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& condition, DWORD timeoutMs);
    bool WaitForCount(Kind kind, size_t count, DWORD timeoutMs);

private:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp);   // window's thread
    void Record(Kind kind, WPARAM wp, LPARAM lp);
    int ScanAndRecord(int start);   // window's thread

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    CWindowThread m_window;
};
