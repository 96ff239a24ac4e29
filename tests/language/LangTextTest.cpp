// Text lookup through GetPrivateProfileStringW in a language file written for the test.
#include "text/LangText.h"
#include "text/LanguageKeys.h"
#include "tests/language/LanguageTestFiles.h"

#include <gtest/gtest.h>

namespace {

class LangTextTest : public ::testing::Test {
protected:
    // The language file path is a global, so it is cleared after each test; otherwise the next one
    // would start with the path of a temporary file that is already deleted.
    void TearDown() override { g_strLangFile.clear(); }
};

// PLAIN stands in two sections with different values, so a lookup in the wrong section shows up at
// once. A doubled backslash before n in these literals puts the two characters \n into the file,
// not a line break.
const wchar_t kContent[] = L"[OTHER]\r\n"
                           L"PLAIN=from another section\r\n"
                           L"[STRING]\r\n"
                           L"TWO_LINES=first word\\nsecond word\\ntitle\r\n"
                           L"PLAIN=plain text\r\n"
                           L"LEADING_BREAK=\\nafter the break\r\n"
                           L"DOUBLED=a\\\\nb\r\n"
                           L"CR_LF=one\\r\\ntwo\r\n"
                           L"KOREAN=펌웨어 파일 오류\r\n"
                           L"INFO=%s  V%d.%d.%2d%2d\r\n"
                           L"HOSTILE=%s%n%x%*d%99999d\r\n"
                           L"EMPTY=\r\n";

} // namespace

TEST_F(LangTextTest, BeforeALanguageIsChosenEveryLookupIsEmpty)
{
    // A path left over from an earlier test would make the lookups below meaningless, so the test
    // stops here if there is one.
    ASSERT_TRUE(g_strLangFile.empty());
    for (const wchar_t* key : kLanguageKeys) {
        EXPECT_TRUE(LangText(key).empty());
        EXPECT_TRUE(LangTextBody(key).empty());
        EXPECT_TRUE(LangTextCaption(key).empty());
    }
    EXPECT_TRUE(LangFormatInfo(L"IDC_FIRMWARE_STATIC_INFO2", L"NAME", 1, 2, 3, 4).empty());
}

TEST_F(LangTextTest, ReadsSectionStringWithEscapesAndMessageBoxSplit)
{
    CTempLanguageFile file(kContent);
    g_strLangFile = file.Path();

    EXPECT_EQ(LangText(L"TWO_LINES"), L"first word\nsecond word\ntitle");
    // The split is at the last break: of three lines, the first two are the body and the third is
    // the caption.
    EXPECT_EQ(LangTextBody(L"TWO_LINES"), L"first word\nsecond word");
    EXPECT_EQ(LangTextCaption(L"TWO_LINES"), L"title");

    EXPECT_EQ(LangTextBody(L"PLAIN"), L"plain text");
    EXPECT_EQ(LangTextCaption(L"PLAIN"), L"");

    // A break at the very start does not split. The body keeps the whole text, break included, and
    // the caption stays empty.
    EXPECT_EQ(LangTextBody(L"LEADING_BREAK"), L"\nafter the break");
    EXPECT_EQ(LangTextCaption(L"LEADING_BREAK"), L"");

    // The file holds a, two backslashes, n, b. Only the second backslash pairs with the n, so one
    // backslash and a line break remain; a doubled backslash is not an escape of its own.
    EXPECT_EQ(LangText(L"DOUBLED"), L"a\\\nb");
    EXPECT_EQ(LangText(L"CR_LF"), L"one\r\ntwo");
    EXPECT_EQ(LangText(L"KOREAN"), L"펌웨어 파일 오류");
}

TEST_F(LangTextTest, KeysMatchWithoutRegardToCase)
{
    CTempLanguageFile file(kContent);
    g_strLangFile = file.Path();
    EXPECT_EQ(LangText(L"plain"), L"plain text");
    EXPECT_EQ(LangText(L"Two_Lines"), L"first word\nsecond word\ntitle");
}

TEST_F(LangTextTest, MissingKeyFileOrNullKeyGiveEmptyText)
{
    CTempLanguageFile file(kContent);
    g_strLangFile = file.Path();
    EXPECT_EQ(LangText(L"NO_SUCH_KEY"), L"");
    EXPECT_EQ(LangText(L"EMPTY"), L"");
    EXPECT_EQ(LangText(nullptr), L"");
    EXPECT_EQ(LangText(L""), L"");
    EXPECT_EQ(LangTextBody(nullptr), L"");

    g_strLangFile = file.Path() + L".missing.ini";
    EXPECT_EQ(LangText(L"PLAIN"), L"");
}

// The built-in text stands in only where the file has none: a missing or empty value, a
// missing file, no language chosen.
TEST_F(LangTextTest, TheFallbackStandsInOnlyForATextTheFileDoesNotHave)
{
    CTempLanguageFile file(kContent);
    const struct {
        std::wstring langFile;
        const wchar_t* key;
        std::wstring expected;
    } cases[] = {
        {file.Path(), L"PLAIN", L"plain text"},
        {file.Path(), L"TWO_LINES", L"first word\nsecond word\ntitle"},
        {file.Path(), L"NO_SUCH_KEY", L"built-in\ncaption"},
        {file.Path(), L"EMPTY", L"built-in\ncaption"},
        {file.Path() + L".missing.ini", L"PLAIN", L"built-in\ncaption"},
        {std::wstring(), L"PLAIN", L"built-in\ncaption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.key));
        g_strLangFile = c.langFile;
        EXPECT_EQ(LangTextOr(c.key, L"built-in\ncaption"), c.expected);
    }
    g_strLangFile = file.Path();
    // A null fallback counts as an empty text.
    EXPECT_EQ(LangTextOr(L"NO_SUCH_KEY", nullptr), L"");
}

TEST_F(LangTextTest, ValueKeepsAtMost8191Characters)
{
    // Of the 9000 characters the last 809 are dropped; an overlong value is cut and does not make
    // the lookup fail.
    const std::wstring longValue(9000, L'x');
    CTempLanguageFile file(L"[STRING]\r\nLONG=" + longValue + L"\r\n");
    g_strLangFile = file.Path();
    EXPECT_EQ(LangText(L"LONG"), std::wstring(8191, L'x'));
}

TEST_F(LangTextTest, FormatsTheInfoLineAndShowsHostileDirectivesLiterally)
{
    CTempLanguageFile file(kContent);
    g_strLangFile = file.Path();
    // %2d pads to two places: 25 fills them, while 8 becomes a space and 8.
    EXPECT_EQ(LangFormatInfo(L"INFO", L"NAME", 1, 2, 25, 8), L"NAME  V1.2.25 8");
    EXPECT_EQ(LangFormat(L"INFO", {L"ZE-FO", 2u, 5u, 6u, 1u}), L"ZE-FO  V2.5. 6 1");
    // Only %s takes an argument. The other directives come out as written, so they neither consume
    // a value nor write through one.
    EXPECT_EQ(LangFormatInfo(L"HOSTILE", L"NAME", 1, 2, 25, 8), L"NAME%n%x%*d%99999d");
    EXPECT_EQ(LangFormatInfo(L"NO_SUCH_KEY", L"NAME", 1, 2, 25, 8), L"");
}
