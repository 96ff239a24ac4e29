// Formatting of patterns from language files: only directives that match the arguments
// expand; everything else, hostile patterns included, is shown literally.
#include "text/SafeFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace {

// One text and four numbers with different values, so the output shows which argument each
// directive took.
std::wstring Info(const std::wstring& pattern, unsigned a = 1, unsigned b = 2, unsigned c = 25, unsigned d = 8)
{
    return SafeFormat(pattern, {std::wstring(L"NAME"), a, b, c, d});
}

} // namespace

TEST(SafeFormat, FirmwareInfoLineOfTheTemplate)
{
    // %2d pads 8 to " 8" but leaves 25 as it is, which gives "25 8" at the end.
    EXPECT_EQ(Info(L"%s  V%d.%d.%2d%2d"), L"NAME  V1.2.25 8");
    EXPECT_EQ(Info(L"%s  V%d.%d.%2d%2d", 2, 5, 6, 1), L"NAME  V2.5. 6 1");
    // A width is a minimum: 255 in a field of two keeps its three digits.
    EXPECT_EQ(Info(L"%s  V%d.%d.%2d%2d", 255, 255, 255, 255), L"NAME  V255.255.255255");
}

TEST(SafeFormat, HostilePatternsArePrintedLiterally)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* shown;
    };
    // A directive that is refused stays in the text and uses up no argument. In "%5%d" the "%5" is
    // literal and the following %d still gets the first number, hence "%51". In "%%%s" the pair
    // becomes one percent sign first, then %s expands. "%256d" is one above the widest accepted
    // width.
    const Case cases[] = {
        {L"%s%n", L"NAME%n"},
        {L"%n%n%n%n", L"%n%n%n%n"},
        {L"%99999d", L"%99999d"},
        {L"%*d", L"%*d"},
        {L"%-*s", L"%-*s"},
        {L"%x", L"%x"},
        {L"%p %c %f %e %g %S %ls %hs %lld %I64d %.3d %.s", L"%p %c %f %e %g %S %ls %hs %lld %I64d %.3d %.s"},
        {L"%", L"%"},
        {L"100%", L"100%"},
        {L"% ", L"% "},
        {L"%-", L"%-"},
        {L"%12", L"%12"},
        {L"%s%s%s", L"NAME%s%s"},                  // a second text is not there
        {L"%d %d %d %d %d %u", L"1 2 25 8 %d %u"}, // nor a fifth number
        {L"%256d", L"%256d"},
        {L"%%s %%d %%%%", L"%s %d %%"},
        {L"%%%s", L"%NAME"},
        {L"%5%d", L"%51"},
    };
    for (const Case& c : cases) EXPECT_EQ(Info(c.pattern), c.shown) << testing::PrintToString(std::wstring(c.pattern));
}

TEST(SafeFormat, FlagsAndWidths)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* shown;
    };
    // Where flags compete, '-' wins over '0' and '+' wins over the space. Zero padding does not
    // apply to text, '+' has no effect on %u, and a repeated '-' counts once.
    const Case cases[] = {
        {L"[%4d]", L"[   1]"},    {L"[%-4d]", L"[1   ]"},   {L"[%04d]", L"[0001]"},   {L"[%-04d]", L"[1   ]"},
        {L"[%+d]", L"[+1]"},      {L"[% d]", L"[ 1]"},      {L"[%+ d]", L"[+1]"},     {L"[%+u]", L"[1]"},
        {L"[%i]", L"[1]"},        {L"[%6s]", L"[  NAME]"},  {L"[%-6s]", L"[NAME  ]"}, {L"[%2s]", L"[NAME]"},
        {L"[%06s]", L"[  NAME]"}, {L"[%--5d]", L"[1    ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Info(c.pattern), c.shown) << testing::PrintToString(std::wstring(c.pattern));
}

TEST(SafeFormat, TextsAndNumbersKeepTheirOwnOrder)
{
    // A translation may place the model name after the version.
    EXPECT_EQ(Info(L"V%d.%d.%d.%d (%s)"), L"V1.2.25.8 (NAME)");
    // Texts and numbers are counted separately: %s takes the next text and %d the next number,
    // whatever stands between them. With no arguments both directives stay literal.
    EXPECT_EQ(SafeFormat(L"%s-%s", {L"a", L"b"}), L"a-b");
    EXPECT_EQ(SafeFormat(L"%d %s", {}), L"%d %s");
}

TEST(SafeFormat, NumbersShowTheirTrueValue)
{
    EXPECT_EQ(SafeFormat(L"%d", {-5}), L"-5");
    EXPECT_EQ(SafeFormat(L"%05d", {-5}), L"-0005");
    // The sign comes from the argument's own type and not from the directive: -5 under %u does not
    // turn into a large number, and in the next check 4294967295u under %d does not turn into -1.
    EXPECT_EQ(SafeFormat(L"%u", {-5}), L"-5");
    EXPECT_EQ(SafeFormat(L"%d", {4294967295u}), L"4294967295");
    EXPECT_EQ(SafeFormat(L"%d", {LLONG_MIN}), L"-9223372036854775808");
    // An unsigned char is shown as a number, not as a character.
    EXPECT_EQ(SafeFormat(L"%d", {static_cast<unsigned char>(200)}), L"200");
}

TEST(SafeFormat, WidestAcceptedWidth)
{
    const std::wstring s = Info(L"%255d");
    ASSERT_EQ(s.size(), 255u);
    EXPECT_EQ(s.back(), L'1');
    // 254 spaces fill positions 0 to 253, so the single digit sits at 254.
    EXPECT_EQ(s.find_first_not_of(L' '), 254u);
}

TEST(SafeFormat, ResultIsBoundedTo8191Characters)
{
    EXPECT_EQ(Info(std::wstring(20000, L'a')).size(), kMaxFormattedLength);
    std::wstring wide;
    for (int i = 0; i < 100; ++i) wide += L"%255d%255s";
    // Four numbers and one text expand; the other 195 directives stay as their 5 characters.
    EXPECT_EQ(Info(wide).size(), 5u * 255 + 195u * 5);
    const std::wstring longText(10000, L'x');
    // The one text goes to the first %s and alone exceeds the bound already.
    EXPECT_EQ(SafeFormat(L"%s%s", {longText}).size(), kMaxFormattedLength);
    EXPECT_EQ(kMaxFormattedLength, 8191u);
}

TEST(SafeFormat, RandomPatternsNeverBreakTheBound)
{
    // The percent sign is repeated so that many patterns contain a directive or a doubled sign.
    const wchar_t alphabet[] = L"%%%sdiunx*0-+ 9.l%";
    // The fixed seed gives the same patterns on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // The bounds are inclusive and the array size counts the terminator, so - 2 gives the index of
    // the last real character.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet / sizeof alphabet[0] - 2);
    std::uniform_int_distribution<size_t> length(0, 40);
    for (int n = 0; n < 20000; ++n) {
        std::wstring pattern;
        for (size_t i = length(random); i > 0; --i) pattern.push_back(alphabet[pick(random)]);
        const std::wstring shown = Info(pattern);
        ASSERT_LE(shown.size(), kMaxFormattedLength) << testing::PrintToString(pattern);
    }
}

TEST(FormatPercentText, OnlyPercentDAndDoublePercentExpand)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* shown;
    };
    // Unlike in SafeFormat, %d may appear any number of times and yields the same value with a
    // percent sign added. So "%d%%" gives "42%" plus "%", while in "%%d" the pair is taken first
    // and leaves a plain "%d".
    const Case cases[] = {
        {L"Upgrading firmware... %d", L"Upgrading firmware... 42%"},
        {L"%d", L"42%"},
        {L"%d / %d", L"42% / 42%"},
        {L"no number", L"no number"},
        {L"%%", L"%"},
        {L"%d%%", L"42%%"},
        {L"%%d", L"%d"},
        {L"%s %x %5d %n %*d", L"%s %x %5d %n %*d"},
        {L"%", L"%"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPercentText(c.pattern, 42), c.shown) << testing::PrintToString(std::wstring(c.pattern));
    EXPECT_EQ(FormatPercentText(L"%d", -1), L"-1%");
    EXPECT_EQ(FormatPercentText(std::wstring(9000, L'a'), 1).size(), kMaxFormattedLength);
    std::wstring many;
    for (int i = 0; i < 5000; ++i) many += L"%d";
    // 5000 times "100%" would be 20000 characters, so the cut falls among expanded values and not
    // in literal text.
    EXPECT_EQ(FormatPercentText(many, 100).size(), kMaxFormattedLength);
}
