/*
 * Checks the dialog page, subclassed control, font, message loop and redraw suspension wrappers
 * against real windows and GDI objects. Page tests create a host window, then a page inside it
 * from the test template; the page and control subclasses record what reaches their overrides, and
 * the assertions read those records. Sent messages are handled before the send returns, so only
 * timers and focus changes need Pump to run the queue. The host is declared ahead of the page
 * throughout, so that the page is destroyed while its parent still exists.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "base/ScopedGetDC.h"
#include "tests/ui/UiTestIds.h"
#include "ui/DialogPage.h"
#include "ui/Font.h"
#include "ui/MessageLoop.h"
#include "ui/RedrawSuspension.h"
#include "ui/SubclassedControl.h"
#include "tests/support/HostWindow.h"

namespace {
// Keeps what each handler received for the test to read afterwards. OnCommand reports only
// IDC_UITEST_BUTTON as handled.
class CRecordingPage : public CDialogPage {
public:
    CRecordingPage() : CDialogPage(IDD_UITEST_PAGE) {}
    BOOL OnInitDialog() override
    {
        initCalls++;
        return TRUE;
    }
    bool OnCommand(int id, int code, HWND ctl) override
    {
        commands.push_back(id);
        lastCode = code;
        lastCtl = ctl;
        return id == IDC_UITEST_BUTTON;
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
    HBRUSH OnCtlColor(HDC, HWND ctl, UINT kind) override
    {
        // Only the check box gets a brush of its own; null for any other control exercises the
        // page's fallback. A stock brush needs no deleting.
        if (kind == WM_CTLCOLORSTATIC && ctl == GetItem(IDC_UITEST_CHECK))
            return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        return nullptr;
    }
    int initCalls = 0;
    std::vector<int> commands;
    // BN_CLICKED is 0, so -1 tells "no command yet" from a click.
    int lastCode = -1;
    HWND lastCtl = nullptr;
    std::vector<UINT_PTR> timers;
};

// Answers one private message itself and counts WM_SETTEXT, which it still passes on so that the
// text really changes.
class CCountingControl : public CSubclassedControl {
public:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        if (msg == WM_USER + 7) return 77;
        if (msg == WM_SETTEXT) setTexts++;
        return DefaultProc(msg, wp, lp);
    }
    int setTexts = 0;
};

// Runs this thread's message queue for about ms milliseconds; WM_TIMER is only produced while the
// queue is read.
void Pump(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    MSG msg;
    // The signed difference stays right when the tick count wraps: with end 0x00000010 and now
    // 0xFFFFFFF0 it is 32, still ahead.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message taken as dialog navigation is already dealt with; dispatching it too would
            // handle the key twice.
            if (!PreTranslateDialogMessage(msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        Sleep(5);
    }
}

struct TopWindow {
    TopWindow()
    {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        // WS_EX_CONTROLPARENT lets dialog navigation with Tab go down into the child windows.
        host.Create(L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, WS_EX_CONTROLPARENT);
        hWnd = host.Handle();
    }
    CHostWindow host;
    HWND hWnd;
};

// The test page made and shown in a shown top-level window.
struct ShownPage {
    ShownPage()
    {
        ShowWindow(top.hWnd, SW_SHOW);
        // Kept for the test to assert, as a constructor cannot use gtest's fatal assertions.
        created = page.Create(IDD_UITEST_PAGE, top.hWnd) != FALSE;
        if (created) ShowWindow(page.m_hWnd, SW_SHOW);
    }
    // Members are destroyed in reverse order, so top has to stay above page for the parent to
    // outlive it.
    TopWindow top;
    CRecordingPage page;
    bool created = false;
};
} // namespace

TEST(DialogPage, CreatesFromTemplateAndCallsInitOnce)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    EXPECT_TRUE(IsWindow(page.m_hWnd));
    EXPECT_EQ(GetParent(page.m_hWnd), top.hWnd);
    EXPECT_EQ(page.initCalls, 1);
    EXPECT_EQ(page.TemplateId(), static_cast<UINT>(IDD_UITEST_PAGE));
    // The caption is Hangul, so this also shows that the template's text arrives as Unicode.
    EXPECT_EQ(page.GetItemText(IDC_UITEST_BUTTON), L"\uB204\uB984");
}

TEST(DialogPage, CreateFailsForMissingTemplate)
{
    TopWindow top;
    CRecordingPage page;
    EXPECT_FALSE(page.Create(12345, top.hWnd));
    EXPECT_EQ(page.m_hWnd, nullptr);
}

TEST(DialogPage, CommandsReachOnCommandWithTypedArguments)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    // BM_CLICK makes the button notify its parent before the call returns, so no pumping is
    // needed.
    SendMessageW(page.GetItem(IDC_UITEST_BUTTON), BM_CLICK, 0, 0);
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0], IDC_UITEST_BUTTON);
    EXPECT_EQ(page.lastCode, BN_CLICKED);
    EXPECT_EQ(page.lastCtl, page.GetItem(IDC_UITEST_BUTTON));
}

TEST(DialogPage, TimersReachOnTimer)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    ASSERT_NE(page.SetTimer(1042, 20), 0u);
    // Time for many 20 ms ticks, yet only one is required below: WM_TIMER has low priority and
    // ticks that pile up are merged.
    Pump(300);
    page.KillTimer(1042);
    ASSERT_FALSE(page.timers.empty());
    EXPECT_EQ(page.timers[0], 1042u);
}

TEST(DialogPage, CtlColorBrushIsUsedAndNullFallsBackToDefault)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    LRESULT custom = 0, fallback = 0;
    {
        CScopedGetDC dc(page.m_hWnd);
        custom = SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.Get()),
                              reinterpret_cast<LPARAM>(page.GetItem(IDC_UITEST_CHECK)));
        // The edit is sent the same message kind as the check box, so only the control differs and
        // OnCtlColor returns null. The result must then be a default brush, neither null nor the
        // black one.
        fallback = SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.Get()),
                                reinterpret_cast<LPARAM>(page.GetItem(IDC_UITEST_EDIT)));
    }
    EXPECT_EQ(reinterpret_cast<HBRUSH>(custom), GetStockObject(BLACK_BRUSH));
    EXPECT_NE(fallback, 0);
    EXPECT_NE(reinterpret_cast<HBRUSH>(fallback), GetStockObject(BLACK_BRUSH));
}

TEST(DialogPage, ItemHelpersSkipMissingControls)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    // These four calls have no result to check; they only have to return. The readers after them
    // must give unchecked, empty and 0.
    page.SetItemText(IDC_UITEST_MISSING, L"x");
    page.EnableItem(IDC_UITEST_MISSING, false);
    page.ShowItem(IDC_UITEST_MISSING, true);
    page.CheckItem(IDC_UITEST_MISSING, true);
    EXPECT_FALSE(page.IsItemChecked(IDC_UITEST_MISSING));
    EXPECT_EQ(page.GetItemText(IDC_UITEST_MISSING), L"");
    EXPECT_EQ(page.SendItemMessage(IDC_UITEST_MISSING, WM_GETTEXTLENGTH, 0, 0), 0);

    page.CheckItem(IDC_UITEST_CHECK, true);
    EXPECT_TRUE(page.IsItemChecked(IDC_UITEST_CHECK));
    page.EnableItem(IDC_UITEST_EDIT, false);
    EXPECT_FALSE(IsWindowEnabled(page.GetItem(IDC_UITEST_EDIT)));
    page.SetItemText(IDC_UITEST_EDIT, L"\uD55C\uAE00 text");
    EXPECT_EQ(page.GetItemText(IDC_UITEST_EDIT), L"\uD55C\uAE00 text");
}

TEST(DialogPage, DestructorDestroysWindow)
{
    TopWindow top;
    HWND hWnd = nullptr;
    {
        // The inner scope ends the page while its parent lives, so the window can only have gone
        // through the page's destructor and not along with the host.
        CRecordingPage page;
        ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
        hWnd = page.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST(DialogPage, DestroyedWindowClearsHandle)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    // Destroyed past the page object, whose handle must be null by the time this returns;
    // otherwise it would keep naming a dead window.
    DestroyWindow(page.m_hWnd);
    EXPECT_EQ(page.m_hWnd, nullptr);
}

TEST(SubclassedControl, SeesMessagesAndPassesTheRestOn)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    // Declared after page, so it is destroyed first, while the control it subclasses still exists.
    CCountingControl ctl;
    // A failed attempt must leave the object fit for the next one.
    EXPECT_FALSE(ctl.SubclassItem(page.m_hWnd, IDC_UITEST_MISSING));
    ASSERT_TRUE(ctl.SubclassItem(page.m_hWnd, IDC_UITEST_EDIT));
    EXPECT_EQ(SendMessageW(ctl.m_hWnd, WM_USER + 7, 0, 0), 77);
    ctl.SetText(L"abc");
    EXPECT_EQ(ctl.setTexts, 1);
    EXPECT_EQ(ctl.GetText(), L"abc");
}

TEST(Font, OwnsAndMovesTheHandle)
{
    CFont a;
    ASSERT_TRUE(a.Create(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    LOGFONTW lf{};
    ASSERT_TRUE(a.GetLogFont(lf));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // Taken before the move: b must hold this same handle rather than a new font, and a must be
    // left null so that the two do not share it.
    HFONT h = a;
    CFont b(std::move(a));
    EXPECT_EQ(static_cast<HFONT>(a), nullptr);
    EXPECT_EQ(static_cast<HFONT>(b), h);
}

TEST(MessageLoop, TabMovesFocusInsideRegisteredPage)
{
    ShownPage shown;
    ASSERT_TRUE(shown.created);
    CRecordingPage& page = shown.page;
    SetForegroundWindow(shown.top.hWnd);
    SetFocus(page.GetItem(IDC_UITEST_BUTTON));
    Pump(50);
    // Built by hand and passed straight to the function, so the result does not depend on real
    // keyboard input.
    MSG msg{};
    msg.hwnd = page.GetItem(IDC_UITEST_BUTTON);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_TRUE(PreTranslateDialogMessage(msg));
    EXPECT_EQ(GetFocus(), page.GetItem(IDC_UITEST_CHECK));
}

namespace {
// Counts the paints of the control it subclasses.
class CPaintCountingControl : public CSubclassedControl {
public:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // The default procedure must still run, since it validates the painted area; without that
        // WM_PAINT would keep coming.
        if (msg == WM_PAINT) paints++;
        return DefaultProc(msg, wp, lp);
    }
    int paints = 0;
};
} // namespace

// While a page's drawing is suspended, changes to its controls paint nothing; resumed, the
// page is shown again and drawn with all its children. Whatever is due to be painted is painted
// at once here (RDW_UPDATENOW), so nothing is left to a later paint.
TEST(RedrawSuspension, SuspendedPagePaintsNothingUntilResumed)
{
    ShownPage shown;
    ASSERT_TRUE(shown.created);
    CRecordingPage& page = shown.page;
    CPaintCountingControl edit;
    ASSERT_TRUE(edit.SubclassItem(page.m_hWnd, IDC_UITEST_EDIT));
    // Without RDW_INVALIDATE this paints only areas already invalid, so a control with nothing due
    // adds no count.
    auto paintDue = [&] { RedrawWindow(shown.top.hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); };
    // Gets the first paint after showing out of the way, so that the counter holds only what
    // follows.
    paintDue();
    edit.paints = 0;
    {
        CRedrawSuspension drawing(page.m_hWnd);
        page.SetItemText(IDC_UITEST_EDIT, L"changed");
        page.CheckItem(IDC_UITEST_CHECK, true);
        paintDue();
        EXPECT_EQ(edit.paints, 0) << "drawn while suspended";
        drawing.Resume();
        EXPECT_TRUE(IsWindowVisible(page.m_hWnd));
    }
    // The count of 1 covers the resume and the end of the scope together: the destructor after an
    // explicit Resume must not cause a second paint.
    paintDue();
    EXPECT_EQ(edit.paints, 1) << "the children are drawn once when resumed";
    EXPECT_EQ(page.GetItemText(IDC_UITEST_EDIT), L"changed");
}

// A page that is not shown (another tab's) stays hidden: allowing drawing again would show it.
TEST(RedrawSuspension, HiddenPageStaysHidden)
{
    ShownPage shown;
    ASSERT_TRUE(shown.created);
    CRecordingPage& page = shown.page;
    ShowWindow(page.m_hWnd, SW_HIDE);
    {
        // No Resume here: the destructor alone ends the suspension.
        CRedrawSuspension drawing(page.m_hWnd);
        page.SetItemText(IDC_UITEST_EDIT, L"changed");
    }
    // Reads the page's own style bit, as IsWindowVisible also depends on the parents.
    EXPECT_EQ(GetWindowLongW(page.m_hWnd, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(page.GetItemText(IDC_UITEST_EDIT), L"changed");
}

// A control is changed only where its state differs: the second of two equal changes sends
// it nothing.
TEST(Window, ItemsChangeOnlyWhereTheyDiffer)
{
    TopWindow top;
    CRecordingPage page;
    ASSERT_TRUE(page.Create(IDD_UITEST_PAGE, top.hWnd));
    CCountingControl edit;
    ASSERT_TRUE(edit.SubclassItem(page.m_hWnd, IDC_UITEST_EDIT));
    EXPECT_TRUE(page.SetItemTextIfDiffers(IDC_UITEST_EDIT, L"7"));
    EXPECT_FALSE(page.SetItemTextIfDiffers(IDC_UITEST_EDIT, L"7"));
    EXPECT_EQ(edit.setTexts, 1);
    EXPECT_TRUE(page.CheckItemIfDiffers(IDC_UITEST_CHECK, true));
    EXPECT_FALSE(page.CheckItemIfDiffers(IDC_UITEST_CHECK, true));
    EXPECT_TRUE(page.EnableItemIfDiffers(IDC_UITEST_CHECK, false));
    EXPECT_FALSE(page.EnableItemIfDiffers(IDC_UITEST_CHECK, false));
    // Nothing in this test shows the host or the page, so the difference has to be found in the
    // button's own visible state, not in whether it is on screen.
    EXPECT_TRUE(page.ShowItemIfDiffers(IDC_UITEST_BUTTON, false));
    EXPECT_FALSE(page.ShowItemIfDiffers(IDC_UITEST_BUTTON, false));
    EXPECT_FALSE(page.SetItemTextIfDiffers(IDC_UITEST_MISSING, L"7")) << "a missing control";
}

// A move to a monitor of another scale: every control's rectangle and font are those of the
// template's layout scaled, also after a second move (not the first move's layout scaled again).
TEST(DialogPage, ApplyDpiScalesEachControlAndFontFromTheFirstLayout)
{
    ShownPage shown;
    ASSERT_TRUE(shown.created);
    CRecordingPage& page = shown.page;
    // Taken from the page rather than assumed, so the test holds at whatever scale the machine
    // uses.
    const UINT first = page.Dpi();
    ASSERT_GT(first, 0u);
    auto rectOf = [&](int id) {
        RECT r{};
        GetWindowRect(page.GetItem(id), &r);
        // A RECT is mapped as two points; page coordinates keep the result free of where the page
        // itself lies.
        MapWindowPoints(nullptr, page.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    auto fontHeightOf = [&](int id) {
        LOGFONTW lf{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(page.GetItem(id), WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf.lfHeight;
    };
    const RECT edit = rectOf(IDC_UITEST_EDIT);
    const LONG font = fontHeightOf(IDC_UITEST_BUTTON);
    ASSERT_NE(font, 0);

    // An edge at 10 must go to 20, 15 and 10. Scaling the previous result each time would give 20,
    // 30 and 30.
    for (UINT dpi : {first * 2, first * 3 / 2, first}) {
        SCOPED_TRACE(dpi);
        page.ApplyDpi(dpi);
        EXPECT_EQ(page.Dpi(), dpi);
        const RECT now = rectOf(IDC_UITEST_EDIT);
        // Each edge is rounded on its own: at one and a half times, 11 and 20 become 17 and 30, a
        // width of 13, where scaling the width 9 would give 14.
        EXPECT_EQ(now.left, MulDiv(edit.left, int(dpi), int(first)));
        EXPECT_EQ(now.top, MulDiv(edit.top, int(dpi), int(first)));
        EXPECT_EQ(now.right, MulDiv(edit.right, int(dpi), int(first)));
        EXPECT_EQ(now.bottom, MulDiv(edit.bottom, int(dpi), int(first)));
        EXPECT_EQ(fontHeightOf(IDC_UITEST_BUTTON), MulDiv(font, int(dpi), int(first)));
    }
}
