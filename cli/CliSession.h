#pragma once
// CCliSession: the console program's stand-in for the main form. A hidden message-only
// window (HWND_MESSAGE) is the notification window of the connection; its own message loop
// (RunUntil) receives the same registered messages as the form and hands them to the same
// link handler (protocol/LinkHandler.h). On top of that it counts the tries of the search,
// so that a console search ends (after one pass over the present ports, or when --timeout
// has passed) where the window's goes on, notes a lost link, and posts the boot loader's
// reply bytes to itself for the upload.
//
// Everything runs on the thread that created the session; the serial port's threads reach
// it only through their synchronous notifications, handled inside RunUntil.
#include "cli/CliUpload.h"
#include "protocol/LinkHandler.h"
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCliSession {
public:
    CCliSession();
    ~CCliSession(); // ends any connection
    CCliSession(const CCliSession&) = delete;
    CCliSession& operator=(const CCliSession&) = delete;

    // Creates the hidden window. False with error when the window system refuses it.
    bool Create(std::string& error);
    HWND Window() const { return m_hWnd; }

    // Finds the controller (the search over the present ports; else only the target named, a
    // COM port or a serial server) and waits until its identity, settings and first status
    // are in. Returns 0, or kExitNoController / kExitLinkLost with error saying what happened
    // (with the target's name and the reason) and what to do. timeoutSeconds < 0: each present
    // port, or the one target, is tried once; else the search goes round (or the one target
    // is retried) until that many seconds have passed.
    int Connect(const LinkTarget& target, int timeoutSeconds, std::string& error);
    // What the connection was made to (the COM port the search found, or the target named),
    // and its name as the messages say it ("COM5", "10.0.0.5:4001").
    const LinkTarget& Connected() const { return m_connected; }
    std::string ConnectedName() const;

    // Runs the message loop until done() holds (true), or timeoutMs passed or - with
    // stopWhenLost - the link is lost (false).
    bool RunUntil(const std::function<bool()>& done, DWORD timeoutMs, bool stopWhenLost = true);
    // Replies seen since Create, by reply code.
    unsigned Replies(uint8_t code) const { return m_nReplies[code]; }
    // Waits until `target` replies with this code have been seen in all and the transmit
    // queue holds nothing more; false when the link was lost or timeoutMs passed.
    bool WaitForReplies(uint8_t code, unsigned target, DWORD timeoutMs);
    bool LinkLost() const { return m_bLinkLost; }
    uint8_t LostReply() const { return m_nLostReply; }
    // Called for every reply the frame layer posts, after the session has handled it.
    std::function<void(uint8_t code)> m_onReply;

    // The upload that receives the reply bytes, timer 10011 and Ctrl+C while it runs; null
    // otherwise.
    void SetUpload(CCliUpload* upload) { m_pUpload = upload; }
    // Posted to the window by the console's Ctrl+C and Ctrl+Break handler (any thread).
    static constexpr UINT kMsgInterrupt = WM_APP + 1;
    // The class of the hidden window.
    static constexpr const wchar_t* kWindowClass = L"TavroCliSessionWindow";
    // Ctrl+C or Ctrl+Break came while this session ran.
    bool Interrupted() const { return m_bInterrupted; }

    // Closes the connection as the Disconnect button does (the port closes, 1000 ms pass).
    void Disconnect();

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    void OnLinkEvent(const LinkEvent& event);
    bool Uploading() const { return m_pUpload && m_pUpload->Diverting(); }
    std::string NotFoundText() const;

    HWND m_hWnd = nullptr;
    CLinkHandler m_link;
    CCliUpload* m_pUpload = nullptr;

    // The search as the console runs it.
    LinkTarget m_fixedTarget; // --port; the search when none was given
    bool Fixed() const { return m_fixedTarget.kind != TargetKind::Search; }
    bool m_bUntilDeadline = false; // --timeout: go on until m_searchEnd
    ULONGLONG m_searchEnd = 0;
    int m_nTriesLeft = 0; // without --timeout: one per present port
    int m_nPortsPresent = 0;
    bool m_bSearchEnded = false;
    std::vector<int> m_silentPorts;                // opened, no identity within 1000 ms
    std::vector<int> m_closedPorts;                // could not be opened
    LineFailure m_lastFailure = LineFailure::None; // why the named target's last try did not open

    LinkTarget m_connected;
    bool m_bSettingsComplete = false;
    bool m_bReady = false; // identity, settings and a status are in
    bool m_bLinkLost = false;
    bool m_bInterrupted = false;
    uint8_t m_nLostReply = 0;
    unsigned m_nReplies[256] = {};
};
