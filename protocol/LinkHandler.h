#pragma once
// CLinkHandler: what the window that a connection reports to does with the link's messages.
// The main form, the console companion and the tests hand every message of their window to
// one of these first; it does the link's part and says in a LinkEvent what happened, so that
// each of them only adds what it shows:
//  - RWM_SERIALPORT__RXTIMEOUT for the current port, or 0 (timer 1042): the record in flight
//    is dropped and the port closed. A search goes on with the next try when its user calls
//    ContinueSearch; a connection is lost. A report whose awaited code was cleared before it
//    is handled is dropped: the reply came in time (the report waited for a busy window).
//  - timer 1042 on the window: killed, and RWM_SERIALPORT__RXTIMEOUT (0, 1) posted to it.
//  - RWM_SERIALPORT__RXDATA for the current port: the bytes that reached the driver meanwhile
//    taken in, then the receive pump; during a firmware upload the boot loader's single reply
//    byte instead (any other count of bytes is dropped). A reply is reported only once it is
//    whole and has passed its checksum.
//  - RWM_SERIALPORT__OPENED for the current port: the opening made off the window's thread is
//    completed and the identity requested; when the line could not be opened, a search waits
//    500 ms (timer 1042) before its next try, a target's one try ends (TargetFailed).
//  - RWM_ZEFOFUNC__RXDATA: the identity while not connected makes the link connected, ends
//    the search and reads the settings; the other replies are only reported.
//
// Window's thread only: the thread that created the window, which runs every call on
// g_ZEFOFunc and its port object.
#include "protocol/LinkTarget.h"
#include "serial/LineDevice.h"
#include <windows.h>
#include <cstdint>

class CZEFOComm;

enum class LinkEventKind {
    None,             // nothing for the user of the handler to do
    SearchTryEnded,   // a try of the search is over; port closed, the search waits for ContinueSearch
    Lost,             // a reply did not come while connected; the port is closed
    Connected,        // the identity came: connected, settings requested
    SettingsComplete, // the settings block of the connection is in
    SettingsBlock,    // another block reply
    Status,           // a fresh status
    Reply,            // any other reply (a second identity, write and system acknowledges)
    UploadByte,       // the boot loader's reply byte during an upload
    TargetFailed,     // the one try on a named target ended: not opened (failure), or silent
};

struct LinkEvent {
    LinkEventKind kind = LinkEventKind::None;
    int port = 0;        // the port the event is about
    uint8_t code = 0;    // the reply code (SearchTryEnded with silent, Lost: the awaited one)
    uint8_t byte = 0;    // UploadByte: the byte
    bool silent = false; // SearchTryEnded, TargetFailed: the line opened but did not answer in time
    LineFailure failure = LineFailure::None; // TargetFailed: why the line did not open
    DWORD failureCode = 0;                   // TargetFailed: the system's error code behind it
};

class CLinkHandler {
public:
    CLinkHandler() = default;
    virtual ~CLinkHandler() = default;
    CLinkHandler(const CLinkHandler&) = delete;
    CLinkHandler& operator=(const CLinkHandler&) = delete;

    // The window the connection reports to; set before the first search.
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Window() const { return m_hWnd; }

    // Makes a new port object that reports to the window (ending any connection before).
    void CreatePort();
    // Starts a search on the port object over the present ports. False without a port object.
    bool StartSearch();
    // Connects to what the target names: the search for "SERIAL"; otherwise one try on that
    // COM port or network address, opened once with no other port touched, which ends in
    // Connected or TargetFailed. False without a port object.
    bool StartTarget(const LinkTarget& target);
    // Tries this target again and again as the search tries its ports (after an upgrade, for
    // the controller coming back on its own line), until the caller ends it with EndSearch.
    bool StartRetrying(const LinkTarget& target);
    // After SearchTryEnded: the next try, while the search runs.
    void ContinueSearch();
    // Ends the search without ending the port object (a try limit of the caller ran out).
    void EndSearch();

    // Handles one message of the window when it belongs to the link (true); uploading: a
    // firmware upload runs, so received bytes are the boot loader's.
    bool Handle(UINT msg, WPARAM wp, LPARAM lp, bool uploading, LinkEvent& event);

private:
    void OnRxTimeout(WPARAM port, LPARAM reply, LinkEvent& event);
    void OnRxData(WPARAM port, bool uploading, LinkEvent& event);
    void OnFuncRxData(WPARAM reply, LPARAM settingsComplete, LinkEvent& event);
    enum class Mode { Search, OneTry, Retrying };
    bool StartTrying(const LinkTarget& target, Mode mode);
    void OnOpened(WPARAM port, LPARAM opening, LinkEvent& event);
    void TryTarget();
    // A try that could not be made: the search's next try comes after timer 1042; a target's
    // one try ends with the failure.
    void TryNotMade(LinkEvent* event);

    HWND m_hWnd = nullptr;
    Mode m_mode = Mode::Search;
    LinkTarget m_target;         // OneTry, Retrying
    bool m_bTryNotBegun = false; // OneTry: its opening could not begin; told by the next message
};
