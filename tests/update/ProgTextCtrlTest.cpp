// The self-drawn progress bar, checked by the pixels of a real control in a test window.
#include "update/ProgTextCtrl.h"
#include "resources/PageUpdateIds.h"
#include "base/ScopedGdiObj.h"
#include "base/ScopedGetDC.h"
#include "tests/support/DcPixels.h"
#include "tests/support/HostWindow.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <vector>

namespace {

// The colours differ from each other and from kMarker, so a pixel's exact value tells whether it
// is bar, background, text on either side of the edge, or something the control never painted.
constexpr COLORREF kBar = RGB(0, 0, 200);
constexpr COLORREF kBk = RGB(255, 255, 255);
constexpr COLORREF kTextOnBar = RGB(255, 255, 0);
constexpr COLORREF kTextOnBk = RGB(200, 0, 0);
constexpr COLORREF kMarker = RGB(0, 255, 0);
constexpr int kWidth = 402; // inner area 398 pixels wide
constexpr int kHeight = 40;

// The pixels of a window's client area as it shows on screen.
class CPixels {
public:
    explicit CPixels(HWND hWnd)
    {
        RECT r{};
        GetClientRect(hWnd, &r);
        m_w = r.right;
        m_h = r.bottom;
        CScopedGetDC screen(hWnd);
        m_px = CopyDcPixels(screen, 0, 0, m_w, m_h);
        // At does no bounds check, so the buffer must hold width times height entries even when
        // the copy came back short.
        m_px.resize(size_t(m_w) * m_h); // black where it could not be read
    }
    COLORREF At(int x, int y) const { return m_px[size_t(y) * m_w + x]; }
    // How many pixels of colour c lie in columns [x0, x1) of the inner rows.
    int Count(COLORREF c, int x0, int x1) const
    {
        int n = 0;
        // Leaves out two rows at the top and bottom for frame and margin, so a height of 40 counts
        // 36 rows. Columns are not clipped: callers pass 2 and kWidth - 2 to stay inside the
        // frame.
        for (int y = 2; y < m_h - 2; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(x, y) == c) ++n;
        return n;
    }
    bool operator==(const CPixels& o) const { return m_px == o.m_px; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }

private:
    int m_w = 0;
    int m_h = 0;
    std::vector<COLORREF> m_px;
};

// Paints the whole control in one colour behind its back (no invalidation).
void Smear(HWND hWnd, COLORREF c)
{
    RECT r{};
    GetClientRect(hWnd, &r);
    CScopedGetDC dc(hWnd);
    SetBkColor(dc, c);
    // With ETO_OPAQUE and no string this only fills the rectangle. As nothing is invalidated, the
    // colour stays until the control paints for a reason of its own, which is how the tests detect
    // a repaint.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Gives each test a fresh progress control inside the suite's shared window, subclassed by m_bar.
// Tests read and set the members of m_bar directly beside calling its methods.
class ProgTextCtrlTest : public ::testing::Test {
protected:
    // One top-level window for the suite: under Wine without a window manager, hiding a
    // top-level window waits for a state change that never comes.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        s_frame.Create(L"progress test", WS_POPUP | WS_VISIBLE, 20, 20, kWidth + 40, kHeight + 40);
    }
    static void TearDownTestSuite() { s_frame.Destroy(); }
    void SetUp() override
    {
        ASSERT_NE(s_frame.Handle(), nullptr);
        m_hBar =
            CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10, 10, kWidth, kHeight, s_frame.Handle(),
                            reinterpret_cast<HMENU>(INT_PTR(IDC_PROGRESS_FWPROC)), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_hBar, nullptr);
        // Parent and ID must match those given to CreateWindowExW above.
        ASSERT_TRUE(m_bar.SubclassItem(s_frame.Handle(), IDC_PROGRESS_FWPROC));
        // By default the bar and the text on the background share one system colour, and the
        // background and the text over the bar another. Pixel counts could not tell text from fill
        // without these four.
        m_bar.m_clrBar = kBar;
        m_bar.m_clrBk = kBk;
        m_bar.m_clrTextOnBar = kTextOnBar;
        m_bar.m_clrTextOnBk = kTextOnBk;
        // A large font without smoothing, so that text pixels carry exactly the text colour.
        m_font.Reset(
            CreateFontW(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Tahoma"));
        m_bar.SetTextFont(m_font);
        // Lets the first painting finish here; left pending, it could later cover a Smear and look
        // like a repaint.
        CHostWindow::Pump();
    }
    void TearDown() override
    {
        // Detaches m_bar while the window still exists. Google Test also runs TearDown after a
        // fatal failure in SetUp, hence the null check on the next line.
        m_bar.Unsubclass();
        if (m_hBar) DestroyWindow(m_hBar);
        m_font.Close();
        CHostWindow::Pump();
    }
    CPixels Shot()
    {
        // A repaint asked for by SetPos may still be waiting in the message queue, so it is
        // handled before the pixels are read.
        CHostWindow::Pump();
        return CPixels(m_bar);
    }
    // Frame and margin take one pixel each per side at 100 %: 402 - 4 = 398.
    static int Inner() { return kWidth - 4; }

    static CHostWindow s_frame;
    HWND m_hBar = nullptr;
    CScopedGdiObj<HFONT> m_font;
    CProgTextCtrl m_bar;
};

CHostWindow ProgTextCtrlTest::s_frame;

TEST_F(ProgTextCtrlTest, StartsAsDesigned)
{
    CProgTextCtrl fresh;
    EXPECT_EQ(fresh.m_nBarWidth, -1);
    EXPECT_EQ(fresh.m_nPos, 0);
    EXPECT_EQ(fresh.m_nLower, 0);
    EXPECT_EQ(fresh.m_nUpper, 100);
    EXPECT_TRUE(fresh.m_strText.empty());
    EXPECT_EQ(fresh.m_font.Get(), nullptr);
    EXPECT_EQ(fresh.m_clrBar, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(fresh.m_clrBk, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(fresh.m_clrTextOnBk, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(fresh.m_clrTextOnBar, GetSysColor(COLOR_WINDOW));
    // Without a window the call returns -1 and leaves the stored position alone, as the next line
    // checks.
    EXPECT_EQ(fresh.SetPos(5), -1) << "no window";
    EXPECT_EQ(fresh.m_nPos, 0);
}

TEST_F(ProgTextCtrlTest, SetPosReturnsThePreviousPosition)
{
    EXPECT_EQ(m_bar.SetPos(30), 0);
    EXPECT_EQ(m_bar.SetPos(70), 30);
    EXPECT_EQ(m_bar.m_nPos, 70);
}

TEST_F(ProgTextCtrlTest, DonePartHasTheBarColourAndTheRestTheBackground)
{
    m_bar.SetPos(25);
    CPixels px = Shot();
    // Integer division rounds down: 398 * 25 / 100 = 99, so the bar fills columns 2 to 100 and
    // column 101 is the first of the background.
    const int split = 2 + Inner() * 25 / 100;
    EXPECT_EQ(px.At(3, 3), kBar);
    EXPECT_EQ(px.At(split - 1, kHeight - 3), kBar);
    EXPECT_EQ(px.At(split, kHeight - 3), kBk);
    EXPECT_EQ(px.At(kWidth - 3, 3), kBk);
    // The sunken frame and the white margin inside it.
    EXPECT_EQ(px.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(px.At(kWidth - 1, kHeight - 1), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(px.At(1, 1), GetSysColor(COLOR_WINDOW));
    // The remembered width is taken from the full client width, 402 * 25 / 100 = 100, not from the
    // 99 pixels drawn. It serves to decide on repainting, not to place the edge.
    EXPECT_EQ(m_bar.m_nBarWidth, kWidth * 25 / 100);
}

// At 200 % the frame is 2 pixels wide and the margin inside it 4, as the scale makes them.
TEST_F(ProgTextCtrlTest, FrameAndMarginAreDrawnForTheScale)
{
    m_bar.SetDpi(192);
    m_bar.SetPos(100);
    CPixels px = Shot();
    // On the left, pixels 0 and 1 are frame, 2 and 3 margin, and the bar begins at 4. On the
    // right, 397 is the last bar column, 398 is margin and 400 is frame.
    EXPECT_EQ(px.At(1, 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(px.At(kWidth - 2, kHeight - 2), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(px.At(2, 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(px.At(3, 3), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(px.At(4, 4), kBar);
    EXPECT_EQ(px.At(kWidth - 5, kHeight - 5), kBar);
    EXPECT_EQ(px.At(kWidth - 4, kHeight - 4), GetSysColor(COLOR_WINDOW));
}

// The font of a layout for another scale comes as to any control, by WM_SETFONT.
TEST_F(ProgTextCtrlTest, TakesItsTextFontByWmSetFontAndAnswersWmGetFont)
{
    CScopedGdiObj<HFONT> larger(
        CreateFontW(-45, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Tahoma"));
    SendMessageW(m_bar, WM_SETFONT, reinterpret_cast<WPARAM>(larger.Get()), TRUE);
    LOGFONTW lf{};
    ASSERT_TRUE(m_bar.m_font.GetLogFont(lf));
    EXPECT_EQ(lf.lfHeight, -45);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    // The control answers with the normal-weight font it made itself, not with the bold handle it
    // was sent, so the sender's font can be deleted independently.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(m_bar, WM_GETFONT, 0, 0)), m_bar.m_font.Get());
}

TEST_F(ProgTextCtrlTest, TextColourSwitchesExactlyAtTheBarEdge)
{
    m_bar.SetText(L"MMMMMMMMMM");
    m_bar.SetPos(50);
    CPixels px = Shot();
    // 2 + 398 / 2 = 201. The text is wide enough to lie across this column, so a single letter may
    // have to change colour partway through.
    const int split = 2 + Inner() / 2;
    EXPECT_GT(px.Count(kTextOnBar, 2, split), 20);
    EXPECT_GT(px.Count(kTextOnBk, split, kWidth - 2), 20);
    EXPECT_EQ(px.Count(kTextOnBk, 2, split), 0);
    EXPECT_EQ(px.Count(kTextOnBar, split, kWidth - 2), 0);
    // The text crosses the edge: both colours appear right beside it.
    EXPECT_GT(px.Count(kTextOnBar, split - 12, split), 0);
    EXPECT_GT(px.Count(kTextOnBk, split, split + 12), 0);
}

TEST_F(ProgTextCtrlTest, FullBarDrawsTheWholeTextInTheColourOverTheBar)
{
    m_bar.SetText(L"MMMM %d");
    m_bar.SetPos(100);
    CPixels px = Shot();
    // Covers all 398 inner columns, so even one background column left by rounding at 100 % would
    // fail.
    EXPECT_EQ(px.Count(kBk, 2, kWidth - 2), 0);
    EXPECT_GT(px.Count(kTextOnBar, 2, kWidth - 2), 20);
    EXPECT_EQ(px.Count(kTextOnBk, 2, kWidth - 2), 0);
}

TEST_F(ProgTextCtrlTest, PositionAtTheLowerBoundShowsAnEmptyBarWithoutText)
{
    m_bar.SetText(L"MMMM %d");
    m_bar.SetPos(0);
    CPixels px = Shot();
    EXPECT_EQ(px.Count(kBar, 2, kWidth - 2), 0);
    EXPECT_EQ(px.Count(kTextOnBk, 2, kWidth - 2), 0);
    // All 398 * 36 = 14328 inner pixels are background: at the lower bound the pattern is not
    // drawn as "0%" either.
    EXPECT_EQ(px.Count(kBk, 2, kWidth - 2), Inner() * (kHeight - 4));
}

TEST_F(ProgTextCtrlTest, EmptyRangeDrawsNothingAtAll)
{
    // With equal bounds there is no span to take a percentage of, so painting is left out
    // altogether, frame included.
    m_bar.SetRange(0, 0);
    m_bar.SetText(L"MMMM %d");
    Smear(m_bar, kMarker);
    m_bar.SetPos(0);
    m_bar.RedrawNow();
    CPixels px = Shot();
    EXPECT_EQ(px.Count(kMarker, 0, kWidth), kWidth * (kHeight - 4)) << "whatever was there stays";
    // Count skips the outer rows, so the frame's corner is checked separately.
    EXPECT_EQ(px.At(0, 0), kMarker);
    EXPECT_TRUE(m_bar.DisplayText().empty());
}

TEST_F(ProgTextCtrlTest, FixedTextIsShownUntilTheNextSetPos)
{
    m_bar.SetPos(0);
    // Text set here takes precedence over the pattern and, unlike the pattern, is drawn at
    // position 0 too.
    m_bar.m_strText = L"MMMMMM";
    m_bar.RedrawNow();
    CPixels withText = Shot();
    EXPECT_GT(withText.Count(kTextOnBk, 2, kWidth - 2), 20);
    // Clears the fixed text even though the position does not change.
    m_bar.SetPos(0);
    EXPECT_TRUE(m_bar.m_strText.empty());
    CPixels without = Shot();
    EXPECT_EQ(without.Count(kTextOnBk, 2, kWidth - 2), 0);
}

TEST_F(ProgTextCtrlTest, PatternShowsThePercentageWithAPercentSign)
{
    m_bar.SetText(L"Upload %d");
    m_bar.SetPos(42);
    EXPECT_EQ(m_bar.DisplayText(), L"Upload 42%");
    CPixels pattern = Shot();
    m_bar.m_strText = L"Upload 42%";
    m_bar.RedrawNow();
    CPixels fixed = Shot();
    EXPECT_TRUE(pattern == fixed) << "the pattern draws exactly the text 'Upload 42%'";
    // The counter-check: one different digit must change the picture, or the equality above would
    // also hold if no text were drawn.
    m_bar.m_strText = L"Upload 41%";
    m_bar.RedrawNow();
    EXPECT_FALSE(pattern == Shot());
}

TEST_F(ProgTextCtrlTest, PatternWithoutConversionIsShownUnchangedAndOthersStayLiteral)
{
    // Only %d and %% are replaced: %d by the number with a percent sign, %% by a single one. Other
    // conversions, %5d among them, and a lone % stay as written.
    struct Case {
        const wchar_t* pattern;
        const wchar_t* shown;
    } cases[] = {
        {L"Uploading", L"Uploading"},       {L"%d", L"42%"}, {L"100%% = %d", L"100% = 42%"},
        {L"%s %n %x %5d", L"%s %n %x %5d"}, {L"%", L"%"},
    };
    // One SetPos serves all cases, since DisplayText follows a new pattern without another
    // position change.
    m_bar.SetPos(42);
    for (const Case& c : cases) {
        m_bar.SetText(c.pattern);
        EXPECT_EQ(m_bar.DisplayText(), c.shown) << "pattern " << testing::PrintToString(std::wstring(c.pattern));
    }
}

TEST_F(ProgTextCtrlTest, PositionChangeWithinOnePixelDoesNotRepaint)
{
    // At 402 pixels, positions 5000 and 5001 both give width 201, while 5100 gives 205.
    m_bar.SetRange(0, 10000);
    m_bar.SetPos(5000);
    CHostWindow::Pump();
    Smear(m_bar, kMarker);
    m_bar.SetPos(5001); // 0.01 % of 402 pixels: the same width
    EXPECT_EQ(Shot().At(kWidth / 2, kHeight / 2), kMarker);
    m_bar.SetPos(5100); // one percent: four pixels more
    EXPECT_EQ(Shot().At(5, 5), kBar);
}

TEST_F(ProgTextCtrlTest, ZeroPercentRepaintsEveryTime)
{
    m_bar.SetRange(0, 10000);
    m_bar.SetPos(0);
    CHostWindow::Pump();
    Smear(m_bar, kMarker);
    // The width is 0 before and after, yet it must repaint; otherwise a fixed text shown at 0
    // would stay on screen once SetPos had cleared it.
    m_bar.SetPos(0);
    EXPECT_EQ(Shot().At(5, 5), kBk);
}

TEST_F(ProgTextCtrlTest, ResizeForcesTheNextSetPosToRepaint)
{
    m_bar.SetPos(50);
    CHostWindow::Pump();
    // Same width, other height: the bar's pixel width stays the same.
    SetWindowPos(m_bar, nullptr, 0, 0, kWidth, kHeight - 10, SWP_NOMOVE | SWP_NOZORDER);
    // No real width equals -1, so the next SetPos sees a change. Without the reset, 201 would meet
    // 201 and the repaint would be skipped.
    EXPECT_EQ(m_bar.m_nBarWidth, -1);
    CHostWindow::Pump();
    Smear(m_bar, kMarker);
    m_bar.SetPos(50);
    EXPECT_EQ(m_bar.m_nBarWidth, kWidth / 2);
    EXPECT_EQ(Shot().At(5, 5), kBar);
}

TEST_F(ProgTextCtrlTest, EraseIsSuppressed)
{
    CScopedGetDC dc(m_bar);
    // A non-zero answer tells Windows that the background is dealt with, so it is not wiped before
    // painting, which would flicker.
    EXPECT_NE(SendMessageW(m_bar, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0), 0);
}

TEST_F(ProgTextCtrlTest, SetTextFontKeepsFaceAndSizeAtNormalWeight)
{
    LOGFONTW lf{};
    ASSERT_TRUE(m_bar.m_font.GetLogFont(lf));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfHeight, -30);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    HFONT before = m_bar.m_font.Get();
    // A null font is ignored rather than clearing the one held.
    m_bar.SetTextFont(nullptr);
    EXPECT_EQ(m_bar.m_font.Get(), before) << "no font given: the one held stays";
}

TEST_F(ProgTextCtrlTest, RangeIsStoredWithoutRepaint)
{
    m_bar.SetPos(50);
    CHostWindow::Pump();
    Smear(m_bar, kMarker);
    m_bar.SetRange(-5, 300);
    EXPECT_EQ(m_bar.m_nLower, -5);
    EXPECT_EQ(m_bar.m_nUpper, 300);
    // The new bounds show only with the next repaint, so callers set the range before the
    // position.
    EXPECT_EQ(Shot().At(5, 5), kMarker);
}

TEST_F(ProgTextCtrlTest, TheUnderlyingControlNeverReceivesAPosition)
{
    m_bar.SetRange(0, 200);
    m_bar.SetPos(150);
    // The position lives in m_nPos alone. Code that needs it must not ask the control by
    // PBM_GETPOS, which still answers 0 here after SetPos(150).
    EXPECT_EQ(SendMessageW(m_bar, PBM_GETPOS, 0, 0), 0);
}

} // namespace
