#pragma once
// CFormStandIn: what the main form does with the frame layer, on the tests' notification
// window (CNotifyWindow): it hands every message to the program's own link handler
// (protocol/LinkHandler.h), goes on with the search after each try as the form does, and
// records, beside the reports, every port the search tried and every lost link. SetBusy makes
// it hold its thread after a reply, as a window does that refreshes a page.
//
// All calls on g_ZEFOFunc and its port object are made on the window's thread: tests run
// them there through Invoke.
#include "protocol/LinkHandler.h"
#include "tests/support/NotifyWindow.h"
#include <windows.h>
#include <functional>
#include <vector>

class CFormStandIn {
public:
    enum Kind {
        RxTimeout,
        SearchTimer,
        FuncRxData,
        Tried,
        Lost
    };
    struct Event {
        DWORD tick;
        Kind kind;
        WPARAM wParam; // RxTimeout, FuncRxData: as received; Tried, Lost: the port number
        LPARAM lParam; // RxTimeout, FuncRxData: as received; Tried: 1 when the port opened;
                       // Lost: the reply code that did not come
    };

    CFormStandIn();
    ~CFormStandIn(); // closes any connection of g_ZEFOFunc, then ends the thread
    CFormStandIn(const CFormStandIn&) = delete;
    CFormStandIn& operator=(const CFormStandIn&) = delete;

    HWND Handle() const { return m_window.Handle(); }
    bool IsReady() const { return m_window.IsReady(); }

    // Runs f on the window's thread and returns when it is done.
    void Invoke(const std::function<void()>& f) { m_window.Invoke(f); }

    // On the window's thread: m_hNotifyWnd = this window, CreatePort, ScanStep(1).
    void StartSearch();
    // On the window's thread: ScanStep(start) on the current port object, recorded as a try.
    int ScanStep(int start);
    // From now on, after handling a reply with this code the window's thread sleeps ms.
    void SetBusy(uint8_t replyCode, DWORD ms);

    std::vector<Event> Events();
    std::vector<Event> EventsOf(Kind kind);
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& condition, DWORD timeoutMs);
    bool WaitForCount(Kind kind, size_t count, DWORD timeoutMs);

private:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp); // window's thread
    int ScanAndRecord(int start);                   // window's thread
    static std::vector<Event> EventsIn(const std::vector<CNotifyWindow::Notification>& notifications);

    CLinkHandler m_link; // window's thread
    volatile LONG m_nBusyCode = -1;
    volatile LONG m_nBusyMs = 0;
    CNotifyWindow m_window;
};
