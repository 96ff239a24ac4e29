// The program's window at the display scale of the prefix it runs in (100 %, 150 % and 200 %, a
// run each: scripts/dpi-run.sh), and after a move to a monitor of another scale, which Windows
// announces with WM_DPICHANGED and the rectangle it suggests there: every control inside its
// parent, the form filling the frame, the lamps at their scaled size and drawn sharp.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "resources/MainFormIds.h"
#include "resources/PageDefIds.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/TestText.h"
#include "ui/Dpi.h"

namespace {

constexpr int kLampSize = 21; // pixels at 100 %
constexpr COLORREF kLampOff = RGB(144, 144, 144);
// The lamp image's colours: its face, rim, two bevels each side and the glint.
constexpr size_t kLampColours = 7;

// The scale of the monitor a move goes to.
UINT OtherDpi(UINT dpi)
{
    return dpi < 144 ? 144 : dpi < 192 ? 192 : 96;
}

std::string Describe(HWND w)
{
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    return Narrow(cls) + " " + std::to_string(GetDlgCtrlID(w));
}

// Each shown window (a control that the program hid, or that a common control keeps hidden for
// itself, as a tab control's scroll arrows, is left out).
BOOL CALLBACK NoteOutside(HWND w, LPARAM lp)
{
    auto& outside = *reinterpret_cast<std::vector<std::string>*>(lp);
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) return TRUE;
    HWND parent = GetParent(w);
    RECT client{}, r{};
    GetClientRect(parent, &client);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(w, &r);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
        outside.push_back(Describe(w) + " in " + Describe(parent));
    return TRUE;
}

SIZE ClientSize(HWND w)
{
    RECT r{};
    GetClientRect(w, &r);
    return SIZE{r.right, r.bottom};
}

class WindowScale : public ::testing::Test {
protected:
    // Its coordinates are those of the screen, as the program's are.
    static void SetUpTestSuite() { CDpi::MakeProcessPerMonitorAware(); }

    void SetUp() override
    {
        m_dpi = CDpi::ForSystem();
        ASSERT_TRUE(m_app.Start()) << m_app.Error();
    }
    void TearDown() override
    {
        if (HasFailure()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            m_app.SaveScreenshot(L"WindowScale-" + Widen(info->name()) + L"-" + std::to_wstring(m_dpi));
        }
        m_app.Close();
    }

    // The lamps are as large as the scale makes them, show the off image's face in the middle
    // and have no colour the image has not: drawn for the scale, not blurred by stretching.
    void ExpectLampsFor(UINT dpi)
    {
        const int size = CDpi::Scale(kLampSize, dpi);
        for (int id = IDC_LAMP_CH1; id <= IDC_LAMP_RUN; ++id) {
            SCOPED_TRACE("lamp " + std::to_string(id));
            HWND lamp = m_app.Control(id);
            ASSERT_NE(lamp, nullptr);
            const SIZE shown = ClientSize(lamp);
            EXPECT_EQ(shown.cx, size);
            EXPECT_EQ(shown.cy, size);
        }
        // The screen shows what the program drew a moment later.
        CAppUnderTest::Capture lamp;
        const bool drawn = CAppUnderTest::WaitFor(
            [&] {
                lamp = m_app.CaptureControl(IDC_LAMP_CH1);
                return lamp.width == size && lamp.height == size && lamp.At(size / 2, size / 2) == kLampOff;
            },
            5000);
        ASSERT_TRUE(drawn) << "the first lamp is not shown at " << size << " pixels";
        const std::set<COLORREF> colours(lamp.pixels.begin(), lamp.pixels.end());
        EXPECT_LE(colours.size(), kLampColours) << "the lamp image is blurred";
    }

    void ExpectControlsInsideTheirParents()
    {
        std::vector<std::string> outside;
        EnumChildWindows(m_app.MainWindow(), NoteOutside, reinterpret_cast<LPARAM>(&outside));
        for (const std::string& w : outside) ADD_FAILURE() << w << " reaches out of its parent";
        const SIZE frame = ClientSize(m_app.MainWindow());
        RECT form{};
        GetWindowRect(m_app.Form(), &form);
        EXPECT_EQ(form.right - form.left, frame.cx) << "the form does not fill the frame";
        EXPECT_EQ(form.bottom - form.top, frame.cy) << "the form does not fill the frame";
    }

    CAppUnderTest m_app;
    UINT m_dpi = CDpi::kDefault;
};

TEST_F(WindowScale, RunsAtTheScaleItWasStartedFor)
{
    char expected[16] = "";
    if (!GetEnvironmentVariableA("TAVRO_EXPECTED_DPI", expected, sizeof expected))
        GTEST_SKIP() << "started for no scale";
    EXPECT_EQ(m_dpi, UINT(std::stoi(expected)));
}

TEST_F(WindowScale, EveryControlLiesInsideItsParentAndTheLampsHaveTheirScaledSize)
{
    ExpectControlsInsideTheirParents();
    ExpectLampsFor(m_dpi);
    // For the guide's pictures at this scale.
    m_app.SaveScreenshot(L"WindowScale-" + std::to_wstring(m_dpi));
}

TEST_F(WindowScale, AMoveToAMonitorOfAnotherScaleLaysTheWindowOutForIt)
{
    const UINT dpi = OtherDpi(m_dpi);
    HWND main = m_app.MainWindow();
    RECT before{};
    GetWindowRect(main, &before);
    const SIZE formBefore = ClientSize(m_app.Form());
    const SIZE lampBefore = ClientSize(m_app.Control(IDC_LAMP_CH1));
    // A closed combo box is as tall as its font makes it (its margins stay).
    RECT combo{};
    GetWindowRect(m_app.Control(IDC_COMBO_LANGUAGE), &combo);
    const int comboBefore = combo.bottom - combo.top;
    // Windows suggests the window's rectangle scaled, at the place the move brought it to.
    // (Farther from the work area's edges than the frame's pull.)
    const RECT suggested{before.left + 40, before.top + 50,
                         before.left + 40 + CDpi::Scale(before.right - before.left, dpi, m_dpi),
                         before.top + 50 + CDpi::Scale(before.bottom - before.top, dpi, m_dpi)};
    ASSERT_TRUE(m_app.SendDpiChanged(dpi, suggested));

    RECT after{};
    GetWindowRect(main, &after);
    EXPECT_EQ(after.left, suggested.left) << "the suggested place was not taken";
    EXPECT_EQ(after.top, suggested.top) << "the suggested place was not taken";
    // The form is the one at the first scale, scaled (within a pixel of rounding).
    const SIZE form = ClientSize(m_app.Form());
    EXPECT_NEAR(form.cx, CDpi::Scale(formBefore.cx, dpi, m_dpi), 1);
    EXPECT_NEAR(form.cy, CDpi::Scale(formBefore.cy, dpi, m_dpi), 1);
    EXPECT_EQ(lampBefore.cx, CDpi::Scale(kLampSize, m_dpi));
    GetWindowRect(m_app.Control(IDC_COMBO_LANGUAGE), &combo);
    const int comboScaled = CDpi::Scale(comboBefore, dpi, m_dpi);
    EXPECT_LE(std::abs(combo.bottom - combo.top - comboScaled), std::abs(comboBefore - comboScaled) / 2)
        << "the font was not made for the scale: " << combo.bottom - combo.top << " px high, " << comboBefore
        << " before";
    ExpectControlsInsideTheirParents();
    ExpectLampsFor(dpi);
    m_app.SaveScreenshot(L"WindowScale-" + std::to_wstring(m_dpi) + L"-to-" + std::to_wstring(dpi));
}

} // namespace
