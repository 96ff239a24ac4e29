// Option lookup over argument lists, and the trace switch.
#include "base/CommandLineOption.h"
#include "protocol/DebugTrace.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <mutex>
#include <string>
#include <vector>

using Args = std::vector<std::wstring>;

TEST(FindCommandLineOption, SwitchSpellings)
{
    struct Case {
        Args args;
        int flag;
    };
    // The whole argument must equal the switch, in any letter case and at any position in the
    // list: /debugx and a name without its slash do not count.
    const Case cases[] = {
        {{}, 0},          {{L"/debug"}, 1},  {{L"/DEBUG"}, 1}, {{L"/Debug"}, 1},
        {{L"-debug"}, 0}, {{L"/debugx"}, 0}, {{L"debug"}, 0},  {{L"/ip=1.2.3.4", L"/debug"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TraceFlagFromArguments(c.args), c.flag) << (c.args.empty() ? L"" : c.args[0]);
    }
}

TEST(FindCommandLineOption, ExactMatchYieldsTheNameAsPassed)
{
    // An exact match returns the caller's spelling, not the argument's: /DEBUG gives /debug. A
    // null default comes back as an empty string.
    EXPECT_EQ(FindCommandLineOption({L"/DEBUG"}, L"/debug", nullptr), L"/debug");
    EXPECT_EQ(FindCommandLineOption({L"/other"}, L"/debug", L"none"), L"none");
    EXPECT_EQ(FindCommandLineOption({L"/other"}, L"/debug", nullptr), L"");
}

TEST(FindCommandLineOption, ValueNameSkipsSwitchCharacterAndName)
{
    struct Case {
        Args args;
        const wchar_t* value;
    };
    // The name is searched for anywhere in the argument, but the value starts at a fixed offset,
    // the name's length plus one for the switch character. For x= that is three: /x=5 leaves 5,
    // and --x=5 loses only --x.
    const Case cases[] = {
        {{L"/x=5"}, L"5"},
        {{L"x=5"}, L""},                     // three characters skipped leave nothing
        {{L"x="}, L""},                      // too short for the skip: nothing, not past its end
        {{L"/X=Value"}, L"Value"},           // the value keeps its letter case
        {{L"--x=5"}, L"=5"},                 // contains-match, fixed skip
        {{L"/y=1", L"/x=2", L"/x=3"}, L"2"}, // first match wins
        {{L"/y=1"}, L"default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindCommandLineOption(c.args, L"x=", L"default"), c.value) << c.args[0];
    }
}

TEST(FindCommandLineOption, NullNameMatchesNothing)
{
    EXPECT_EQ(FindCommandLineOption({L"/x"}, nullptr, L"d"), L"d");
}

TEST(FindCommandLineOption, ComparesArgumentsCutToTheCompareBuffer)
{
    // A switch buried behind 8191 characters lies outside the compared copy.
    std::wstring longArg(kOptionCompareChars - 1, L'a');
    longArg += L"/x=1";
    EXPECT_EQ(FindCommandLineOption({longArg}, L"x=", L"none"), L"none");
}

// ---- Through the process's argument hook ----

namespace {

// Guards g_trace, which the sink appends to and TakeTrace empties.
std::mutex g_traceLock;
std::wstring g_trace;

void CaptureTrace(const wchar_t* text)
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    g_trace += text;
}

// Swapping hands over the text and empties the store under one lock, so each check sees only what
// was traced since the last call.
std::wstring TakeTrace()
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    std::wstring t;
    t.swap(g_trace);
    return t;
}

// Redirects trace output into g_trace and puts the process-wide trace state back afterwards.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = SetDebugTraceSink(&CaptureTrace);
        // Throws away text left by an earlier test.
        TakeTrace();
    }
    void TearDown() override
    {
        // The tests pass the addresses of local lists, which no longer exist at this point, so the
        // hook must not keep them.
        SetCommandLineArgumentsForTesting(nullptr);
        // With -1 the flag is unsettled again, and the next trace call decides it from the
        // arguments.
        SetDebugTraceFlag(-1);
        SetDebugTraceSink(m_previous);
    }
    DebugTraceSink m_previous = nullptr;
};

} // namespace

TEST_F(TraceTest, FlagSettlesFromTheArgumentsOnFirstUse)
{
    struct Case {
        Args args;
        int flag;
    };
    const Case cases[] = {{{}, 0}, {{L"/Debug"}, 1}, {{L"-debug"}, 0}, {{L"/debugx"}, 0}, {{L"/DEBUG"}, 1}};
    for (const auto& c : cases) {
        SetCommandLineArgumentsForTesting(&c.args);
        // Without this reset the flag settled in the previous round would hold, and the new
        // arguments would not be looked at.
        SetDebugTraceFlag(-1);
        EXPECT_EQ(DebugTrace(L"line %d\n", 1), c.flag);
        EXPECT_EQ(TakeTrace(), c.flag ? L"line 1\n" : L"");
    }
}

TEST_F(TraceTest, FlagKeepsItsValueOnceSettled)
{
    const Args on = {L"/debug"};
    const Args off = {};
    SetCommandLineArgumentsForTesting(&on);
    SetDebugTraceFlag(-1);
    // The first call settles the flag at 1; the later change of arguments must not alter it.
    EXPECT_EQ(DebugTrace(nullptr), 1);
    SetCommandLineArgumentsForTesting(&off);
    EXPECT_EQ(DebugTrace(nullptr), 1);
    EXPECT_EQ(TakeTrace(), L""); // a call without format writes nothing
}

TEST_F(TraceTest, OverlongTextIsCutAtTheTraceBuffer)
{
    SetDebugTraceFlag(1);
    const std::wstring big(20000, L'z');
    EXPECT_EQ(DebugTrace(L"%ls", big.c_str()), 1);
    const std::wstring out = TakeTrace();
    EXPECT_EQ(out.size(), kTraceChars - 1);
    EXPECT_EQ(out, std::wstring(kTraceChars - 1, L'z'));
}

TEST_F(TraceTest, FormatsByPrintfRules)
{
    SetDebugTraceFlag(1);
    // Precision pads numbers with zeros: 6 becomes 06 and 30 becomes 030.
    DebugTrace(L"[0x%.2X][%.3d]", 6u, 30);
    EXPECT_EQ(TakeTrace(), L"[0x06][030]");
}

TEST_F(TraceTest, GetCommandLineOptionCopiesTheValueBounded)
{
    const Args args = {L"prog-arg", L"/ip=192.168.0.10"};
    SetCommandLineArgumentsForTesting(&args);
    wchar_t out[296];
    EXPECT_EQ(GetCommandLineOption(out, L"ip=", L""), 12);
    EXPECT_STREQ(out, L"192.168.0.10");
    EXPECT_EQ(GetCommandLineOption(nullptr, L"ip=", L""), 12);

    wchar_t small[5];
    // Five places hold four characters and the terminator. With a size of zero there is no room
    // even for that, and the result is 0.
    EXPECT_EQ(GetCommandLineOption(small, 5, L"ip=", L""), 4);
    EXPECT_STREQ(small, L"192.");
    EXPECT_EQ(GetCommandLineOption(small, 0, L"ip=", L""), 0);

    EXPECT_EQ(GetCommandLineOption(out, L"/none", L"dflt"), 4);
    EXPECT_STREQ(out, L"dflt");
    EXPECT_EQ(GetCommandLineOption(out, L"/none", nullptr), 0);
    EXPECT_STREQ(out, L"");
}

TEST_F(TraceTest, OverlongOptionValueIsCutToTheCallersBuffer)
{
    const Args args = {L"/ip=" + std::wstring(10000, L'9')};
    SetCommandLineArgumentsForTesting(&args);
    // The three-argument form writes at most 296 characters with the terminator.
    std::vector<wchar_t> out(400, L'#');
    // Index 295 holds the terminator, and the mark at 296 shows that nothing was written beyond
    // it.
    EXPECT_EQ(GetCommandLineOption(out.data(), L"ip=", L""), 295);
    EXPECT_EQ(out[295], L'\0');
    EXPECT_EQ(out[296], L'#');
    // A large buffer gets at most what the compare buffer holds.
    std::vector<wchar_t> large(kOptionCompareChars, L'#');
    // All 8191 places are filled although /ip= precedes the value, so skipping the name does not
    // shorten what is kept.
    EXPECT_EQ(GetCommandLineOption(large.data(), large.size(), L"ip=", L""), 8191);
    EXPECT_EQ(large[8191], L'\0');
}

namespace {

// The system's split of the same command line, without the program's path.
Args SystemSplit(const wchar_t* line)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(line, &count);
    Args args;
    // Starts at 1 to leave out the program. The strings are copied because argv and its texts are
    // one block, released by the single LocalFree below.
    for (int i = 1; argv != nullptr && i < count; ++i) args.emplace_back(argv[i]);
    if (argv != nullptr) LocalFree(argv);
    return args;
}

} // namespace

TEST(SplitCommandLine, SplitsAsTheSystemDoes)
{
    struct Case {
        const wchar_t* line;
        Args args;
    };
    // Backslashes are special only before a quote: two of them stay two before b, but before a
    // quote each pair becomes one, and an odd one left over makes the quote literal. A doubled
    // quote inside quotes gives one quote. The program's own name follows a simpler rule and ends
    // at its closing quote, even with no blank after it.
    const Case cases[] = {
        {L"prog.exe", {}},
        {L"prog.exe   ", {}},
        {L"prog.exe /debug", {L"/debug"}},
        {L"\"C:\\Program Files\\Tavro\\prog.exe\" /debug /ip=10.0.0.1", {L"/debug", L"/ip=10.0.0.1"}},
        {L"\"C:\\a b\\prog.exe\"/debug", {L"/debug"}},
        {L"C:\\a\\prog.exe\t/a\t\t/b ", {L"/a", L"/b"}},
        {L"p \"/ip=a b\" c", {L"/ip=a b", L"c"}},
        {L"p a\"b c\"d e", {L"ab cd", L"e"}},
        {L"p \"\"", {L""}},
        {L"p \"\" x", {L"", L"x"}},
        {L"p a\\\\b", {L"a\\\\b"}},
        {L"p a\\\\\"b c\"", {L"a\\b c"}},
        {L"p a\\\\\\\"b", {L"a\\\"b"}},
        {L"p a\\\"b", {L"a\"b"}},
        {L"p \"a\"\"b\"", {L"a\"b"}},
        {L"p \"a\"\"\"b c\"", {L"a\"b c"}},
        {L"p \"unclosed arg", {L"unclosed arg"}},
        {L"p trailing\\", {L"trailing\\"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
        // The second comparison holds the table itself to the system's behaviour, so a wrong
        // expectation cannot pass unnoticed.
        EXPECT_EQ(SplitCommandLine(c.line), SystemSplit(c.line)) << c.line;
    }
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}
