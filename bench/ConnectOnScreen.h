#pragma once
// The settings page of a connection as the screen shows it, read back from outside the
// program as pixels: what the user sees, not what the controls hold.
//
// A control that shows a setting (the number edits, check boxes, radio buttons, IP address
// fields and MAC edits) counts as drawn when its pixels equal a reference copy of the same
// control, taken once the connected page has been drawn as usual and has come to rest; a
// lamp counts when the centre of its image shows the colour that the status gives it. A
// control that looks the same connected and idle (an unchecked box, enabled or not) cannot
// show when it is drawn and is left out; a number field must differ. Each
// reading is one copy of the page's rectangle from the screen, so that a poll asks the X
// server for one image and the program's window nothing: the program is left to draw at the
// pace it would without the benchmark.
//
// The paint floor is what drawing the whole connected page costs on this display, whatever
// the order in which a connection changes its controls: the page hidden from outside, then
// shown again, timed until the screen shows its settings and lamps as at rest; and the same
// paint forced at once from outside (RedrawWindow with RDW_UPDATENOW, which returns once the
// program's thread has painted every window of the page), without the trip to the screen.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/AppUnderTest.h"

class CConnectOnScreen {
public:
    // What one copy of the page's rectangle shows.
    struct Look {
        bool settings = false;     // every control that shows a setting as in its reference
        bool settingsGone = false; // none of them as in its reference (the page not on the screen)
        bool lamps = false;        // every lamp in the colour of the status
        bool page = false;         // every child of the page as in its reference
    };
    // The first copy that showed each part, on the performance counter in milliseconds (the
    // end of that copy), -1 when none did.
    struct Times {
        double settings = -1, lamps = -1, both = -1, page = -1;
        double copyMs = 0; // the median time of one copy of the page
        int copies = 0;
    };
    struct Floor {
        double onScreenMs = -1;     // ShowWindow called to the settings and the lamps on the screen as at rest
        double showCallMs = -1;     // the ShowWindow call itself (the program's thread handles it)
        double paintMs = -1;        // RedrawWindow with RDW_UPDATENOW from outside
        bool paintedAtOnce = false; // no window of the page was left to paint after that call
    };

    // The settings page and its children, and their idle look. Call it while no controller is
    // connected and the page has come to rest; why names what is missing.
    bool Find(const CAppUnderTest& app, std::string& why);
    // Takes the references. Call it once the connected page has been drawn and has come to
    // rest; lamps as CConnectView::LampsOf gives them. False (why) when a number field looks
    // as it does while idle (a value chosen badly: it would count at once). A control whose
    // look changes between two copies (a caret), or that shows a setting alike connected and
    // idle, is left out and named in note.
    bool TakeReferences(const std::string& lamps, std::string& why, std::string& note);

    Look Read() const;
    // Reads the screen again and again, 1 ms apart, until the page shows every part or
    // timeoutMs passed. False when a part did not show.
    bool WaitDrawn(DWORD timeoutMs, Times& t) const;
    // Measures the paint floor once; waitQuiet waits until the program's window is at rest.
    // False (why) when the page did not go or did not come back.
    bool MeasureFloor(const std::function<bool()>& waitQuiet, Floor& f, std::string& why) const;

private:
    struct Child {
        HWND hWnd = nullptr;
        int id = 0;
        RECT at{};            // in the page's window rectangle
        bool setting = false; // shows a setting
        bool lamp = false;
        bool steady = true; // its reference held still between two copies
        std::vector<COLORREF> idle, reference;
    };

    // The page's window rectangle from the screen, with where it lies; empty when it cannot be read.
    std::vector<COLORREF> CopyPage(RECT& page) const;
    std::vector<COLORREF> Cut(const std::vector<COLORREF>& page, const RECT& pageRect, const RECT& at) const;
    static char LampOf(COLORREF c);

    HWND m_hMain = nullptr;
    HWND m_hPage = nullptr;
    std::vector<Child> m_children;
    std::string m_lamps; // as CConnectView::LampsOf
};
