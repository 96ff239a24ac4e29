// Escapes of language-file values and the split of message-box texts.
#include "text/LangTextRules.h"

#include <gtest/gtest.h>

// Runs tables of input and expected output through UnescapeLangText, LangBodyOf and LangCaptionOf,
// without any language file. The last test chains them in the order a message box needs: unescape
// first, then split, because the split looks for real line feeds and not for a backslash followed
// by n.
TEST(LangTextRules, UnescapesBackslashNThenBackslashR)
{
    struct Case {
        const wchar_t* raw;
        const wchar_t* text;
    };
    // A backslash counts as an escape only directly before a lower-case n or r. In \\n the first
    // backslash therefore stays and the second joins the n, which gives a backslash and a line
    // feed. A backslash at the end stays too.
    const Case cases[] = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"a\\nb", L"a\nb"},
        {L"a\\rb", L"a\rb"},
        {L"a\\r\\nb", L"a\r\nb"},
        {L"\\n", L"\n"},
        {L"end\\", L"end\\"},
        {L"\\\\n", L"\\\n"}, // a doubled backslash before n: backslash, line feed
        {L"\\\\", L"\\\\"},  // no other escape
        {L"\\t\\x\\N", L"\\t\\x\\N"},
        {L"\\\\r", L"\\\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeLangText(c.raw), c.text) << "raw: " << testing::PrintToString(std::wstring(c.raw));
}

// The last line feed separates body from caption and belongs to neither. A line feed at index 0
// does not split: "\n" stays whole as body, while "\n\ncaption" splits at index 1 into "\n" and
// "caption".
TEST(LangTextRules, SplitsMessageAndCaptionAtTheLastLineFeed)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* body;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {L"first\nsecond\ntitle", L"first\nsecond", L"title"},
        {L"plain", L"plain", L""},
        {L"\nonly break first", L"\nonly break first", L""},
        {L"\n", L"\n", L""},
        {L"", L"", L""},
        {L"message\n\nmore\ncaption", L"message\n\nmore", L"caption"},
        {L"ends with break\n", L"ends with break", L""},
        {L"x\ny", L"x", L"y"},
        {L"\n\ncaption", L"\n", L"caption"},
        {L"line\r\ncaption", L"line\r", L"caption"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LangBodyOf(c.text), c.body) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(LangCaptionOf(c.text), c.caption) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(LangTextRules, EscapedValueSplitsAsAMessageBox)
{
    const std::wstring text = UnescapeLangText(L"first word\\nsecond word\\ntitle");
    EXPECT_EQ(LangBodyOf(text), L"first word\nsecond word");
    EXPECT_EQ(LangCaptionOf(text), L"title");
}
