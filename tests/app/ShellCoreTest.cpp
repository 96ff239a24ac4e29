// The window-free cores of the application shell: edge snapping, "|" splitting, folder steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FolderPath.h"
#include "text/SplitText.h"
#include "app/WorkAreaSnap.h"

namespace
{
struct SnapCase
{
    const char* name;
    int x, y, cx, cy;
    int wantX, wantY;
};

// Work area 0,0 - 1280,984 (a task bar of 40 pixels at the bottom), window 400 x 300.
const SnapArea kArea{0, 0, 1280, 984};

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

class SnapTest : public ::testing::TestWithParam<SnapCase>
{
};
}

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
    int x = 108, y = 500;
    SnapPositionToArea(narrow, x, y, 410, 100, 15, 15);
    EXPECT_EQ(x, 520 - 410);
    EXPECT_EQ(y, 500);
}

TEST(Snap, WorkAreaNotAtTheOriginIsRespected)
{
    SnapArea shifted{-1920, 40, 0, 1080};
    int x = -1910, y = 45;
    SnapPositionToArea(shifted, x, y, 300, 200, 15, 15);
    EXPECT_EQ(x, -1920);
    EXPECT_EQ(y, 40);
}

TEST(SplitText, FontResourceTextGivesFaceAndFileName)
{
    std::vector<std::wstring> parts;
    EXPECT_EQ(SplitText(L"\uB098\uB214\uACE0\uB515\uCF54\uB529|f_ngc.tmp", parts), 2);
    EXPECT_EQ(parts[0], L"\uB098\uB214\uACE0\uB515\uCF54\uB529");
    EXPECT_EQ(parts[1], L"f_ngc.tmp");
}

TEST(SplitText, Cases)
{
    struct Case
    {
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
    for (const Case& c : cases)
    {
        std::vector<std::wstring> parts{L"left over"};
        EXPECT_EQ(SplitText(c.text, parts), static_cast<int>(c.want.size())) << c.text;
        EXPECT_EQ(parts, c.want) << c.text;
    }
}

TEST(FolderPath, StepsStopAtEachSeparatorButTheDriveAndTheFirst)
{
    EXPECT_EQ(FolderPathSteps(L"C:\\ProgramData\\TavroUtility\\\\temp\\"),
              (std::vector<std::wstring>{L"C:\\ProgramData", L"C:\\ProgramData\\TavroUtility",
                                         L"C:\\ProgramData\\TavroUtility\\", L"C:\\ProgramData\\TavroUtility\\\\temp",
                                         L"C:\\ProgramData\\TavroUtility\\\\temp\\"}));
}

TEST(FolderPath, Cases)
{
    struct Case
    {
        const wchar_t* path;
        std::vector<std::wstring> want;
    } cases[] = {
        {L"", {}},
        {L"temp", {L"temp"}},
        {L"\\temp\\", {L"\\temp", L"\\temp\\"}},          // the root of the current drive
        {L"a/b\\c", {L"a", L"a/b", L"a/b\\c"}},
        {L"C:\\", {L"C:\\"}},
        {L"\\\\server\\share\\x", {L"\\", L"\\\\server", L"\\\\server\\share", L"\\\\server\\share\\x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderPathSteps(c.path), c.want) << c.path;
}

TEST(FolderPath, LongestAllowedPathIsCreated)
{
    std::wstring path = L"C:\\" + std::wstring(kMaxFolderPathChars - 3, L'a');
    ASSERT_EQ(path.size(), kMaxFolderPathChars);
    std::vector<std::wstring> steps = FolderPathSteps(path);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.back(), path);
}

TEST(FolderPath, LongerPathCreatesNothing)
{
    std::wstring path = L"C:\\" + std::wstring(kMaxFolderPathChars - 2, L'a') + L"\\b";
    EXPECT_TRUE(FolderPathSteps(path).empty());
    EXPECT_TRUE(FolderPathSteps(std::wstring(100000, L'\\')).empty());
}
