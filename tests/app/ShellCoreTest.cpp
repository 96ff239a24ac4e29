// The window-free cores of the application shell: edge snapping and "|" splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/SplitText.h"
#include "app/WorkAreaSnap.h"

namespace {
// Drives SnapPositionToArea and SplitText with fixed inputs and compares what they hand back. Each
// SnapCase row is one run: the start position and window size go in, x and y are changed in place,
// and the wanted position is compared. Both functions write through their arguments, so the tests
// pass local copies or fresh vectors.
struct SnapCase {
    const char* name;
    int x, y, cx, cy;
    int wantX, wantY;
};

// Work area 0,0 - 1280,984 (a task bar of 40 pixels at the bottom), window 400 x 300.
const SnapArea kArea{0, 0, 1280, 984};

// The wanted x for a right-edge snap is the area's right minus the width: a start of 875 puts the
// edge at 1275, 5 pixels inside, so x becomes 880. Names become test names, so they must be unique
// and use letters and digits only.
const SnapCase kSnapCases[] = {
    {"LeftEdgeTenPixelsInsideSnaps", 10, 200, 400, 300, 0, 200},
    {"LeftEdgeFifteenPixelsInsideStays", 15, 200, 400, 300, 15, 200},
    {"LeftEdgeOnTheAreaEdgeStays", 0, 200, 400, 300, 0, 200},
    {"LeftEdgeOnePixelInsideSnaps", 1, 200, 400, 300, 0, 200},
    {"LeftEdgeFourteenPixelsInsideSnaps", 14, 200, 400, 300, 0, 200},
    {"LeftEdgeOutsideTheAreaStays", -5, 200, 400, 300, -5, 200},
    {"TopEdgeTenPixelsInsideSnaps", 300, 10, 400, 300, 300, 0},
    {"TopEdgeFifteenPixelsInsideStays", 300, 15, 400, 300, 300, 15},
    {"RightEdgeFivePixelsInsideSnaps", 1280 - 400 - 5, 200, 400, 300, 880, 200},
    {"RightEdgeFifteenPixelsInsideStays", 1280 - 400 - 15, 200, 400, 300, 865, 200},
    {"RightEdgeOnTheAreaEdgeStays", 880, 200, 400, 300, 880, 200},
    {"RightEdgeBeyondTheAreaStays", 890, 200, 400, 300, 890, 200},
    {"BottomEdgeFivePixelsInsideSnaps", 300, 984 - 300 - 5, 400, 300, 300, 684},
    {"BottomEdgeFifteenPixelsInsideStays", 300, 984 - 300 - 15, 400, 300, 300, 669},
    {"CornerSnapsBothWays", 7, 978 - 300, 400, 300, 0, 684},
    {"MiddleOfTheAreaStays", 500, 400, 400, 300, 500, 400},
};

class SnapTest : public ::testing::TestWithParam<SnapCase> {};
} // namespace

TEST_P(SnapTest, PullsOnlyEdgesStrictlyInsideTheDistance)
{
    const SnapCase& c = GetParam();
    int x = c.x, y = c.y;
    SnapPositionToArea(kArea, x, y, c.cx, c.cy, 15, 15);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapTest, ::testing::ValuesIn(kSnapCases),
                         [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

TEST(Snap, RightStepSeesTheLeftStepsResult)
{
    // A window almost as wide as a narrow area: the left snap happens first (x 100), then the
    // right edge, now 10 pixels inside, is pulled as well and wins.
    SnapArea narrow{100, 0, 520, 1000};
    // The left edge is 8 pixels inside, so x becomes 100; the right edge is then at 510 and x
    // becomes 110. In the opposite order the left step would have the last word and leave 100.
    int x = 108, y = 500;
    SnapPositionToArea(narrow, x, y, 410, 100, 15, 15);
    EXPECT_EQ(x, 520 - 410);
    EXPECT_EQ(y, 500);
}

TEST(Snap, WorkAreaNotAtTheOriginIsRespected)
{
    // Negative coordinates occur on a monitor left of the primary one. Distances count from the
    // area's own edges: -1910 is 10 inside -1920, and 45 is 5 inside 40.
    SnapArea shifted{-1920, 40, 0, 1080};
    int x = -1910, y = 45;
    SnapPositionToArea(shifted, x, y, 300, 200, 15, 15);
    EXPECT_EQ(x, -1920);
    EXPECT_EQ(y, 40);
}

TEST(SplitText, Cases)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> want;
    } cases[] = {
        {L"", {L""}},
        {L"alone", {L"alone"}},
        {L"a|b", {L"a", L"b"}},
        {L"a|", {L"a", L""}},
        {L"|b", {L"", L"b"}},
        {L"|", {L"", L""}},
        {L"  a \t|\t b  ", {L"a", L"b"}},
        {L"a||c", {L"a", L"", L"c"}},
        {L"x|y|z|w", {L"x", L"y", L"z", L"w"}},
        {L" \r\n", {L""}},
    };
    for (const Case& c : cases) {
        // The old entry shows that the result replaces the vector's contents instead of being
        // appended. Empty pieces count, so n separators give n + 1 parts, and even an empty text
        // gives one.
        std::vector<std::wstring> parts{L"left over"};
        EXPECT_EQ(SplitText(c.text, parts), static_cast<int>(c.want.size())) << c.text;
        EXPECT_EQ(parts, c.want) << c.text;
    }
}
