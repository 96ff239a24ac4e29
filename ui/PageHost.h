#pragma once
// IPageHost: what a page of the main form may ask of the form that holds it, so that a page
// needs nothing from the layers above it. The form implements it and hands it to each page
// before creating the page; a page without a host (on its own, in a test) does without.
// User-interface thread only.
#include <windows.h>
#include <string>

class IPageHost {
public:
    // The application's bold dialog font (its face at normal weight is the pages' text font).
    virtual HFONT BoldFont() const = 0;
    // The folder of the program file, without a trailing backslash.
    virtual std::wstring ProgramFolder() const = 0;
    // Enables or disables the whole form, the page with it.
    virtual void EnableForm(bool enable) = 0;
    // Presses the form's Connect/Disconnect button, as the user would.
    virtual void PressConnectButton() = 0;
    // The firmware upload is about to take the line: what the other pages would still write
    // by themselves (a number edit's write 500 ms after its last change) is dropped, and they
    // show the controller's values again.
    virtual void DropPendingWrites() = 0;
    // Shows text in the form's status line (empty clears it).
    virtual void ShowStatus(const std::wstring& text) = 0;
    // After a completed firmware upload, with the connection ended: the line is left quiet
    // while the controller restarts, then the controller is looked for on this target only (a
    // COM port or a network address, named as the status line names it: "COM5",
    // "192.168.1.20:4001"), for a limited time. The form is locked meanwhile; the firmware page
    // hears how it went.
    virtual void ReconnectAfterUpgrade(const std::wstring& target) = 0;

protected:
    ~IPageHost() = default;
};
