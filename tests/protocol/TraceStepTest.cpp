// A measured step of a handler traces one line when it ends, in the forms the benchmark reads,
// and nothing at all while tracing is off.
#include "protocol/TraceStep.h"
#include "tests/protocol/TraceCapture.h"
#include "ui/Stopwatch.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

// "1.25" out of "x 1.25 ms", one number after each label given.
std::vector<double> NumbersAfter(const std::wstring& line, const std::vector<std::wstring>& labels)
{
    // Each search goes on from the end of the label before, so the labels must be given in the
    // order of the line. In "step at 5.0 ms: 30.25 ms (first 20.10, second 10.15)" the label "ms:"
    // yields 30.25. A missing label gives an empty list, which the caller's size check catches.
    std::vector<double> numbers;
    size_t from = 0;
    for (const std::wstring& label : labels) {
        const size_t at = line.find(label + L" ", from);
        if (at == std::wstring::npos) return {};
        from = at + label.size() + 1;
        numbers.push_back(std::wcstod(line.c_str() + from, nullptr));
    }
    return numbers;
}

} // namespace

TEST(TraceStep, EachFormTracesOneLineWhenTheStepEnds)
{
    // The start is printed with one decimal and the durations with two. Part names may hold commas
    // themselves, so the patterns spell them out in full.
    const struct {
        const char* what;
        std::function<void()> step;
        const wchar_t* pattern;
    } cases[] = {
        {"total only", [] { CTraceStep step(L"CTabPageDEF::PrepareConnection"); },
         LR"(CTabPageDEF::PrepareConnection \d+\.\d\d ms\n)"},
        {"with its start", [] { CTraceStep step(L"CTabPageUPDATE::UpdateFirmwareInfo", CTraceStep::kWithStart); },
         LR"(CTabPageUPDATE::UpdateFirmwareInfo at \d+\.\d ms: \d+\.\d\d ms\n)"},
        {"in parts",
         [] {
             CTraceStep step(L"CTabPageDEF::ShowConnection");
             step.Part(L"suspending the drawing");
             step.Part(L"settings");
             step.Part(L"redraw");
         },
         LR"(CTabPageDEF::ShowConnection \d+\.\d\d ms \(suspending the drawing \d+\.\d\d, settings \d+\.\d\d, )"
         LR"(redraw \d+\.\d\d\)\n)"},
        {"with its start, in parts",
         [] {
             CTraceStep step(L"CMainForm::ApplyConnectionState connected=1", CTraceStep::kWithStart);
             step.Part(L"settings page");
             step.Part(L"tab control, factory reset, menu");
         },
         LR"(CMainForm::ApplyConnectionState connected=1 at \d+\.\d ms: \d+\.\d\d ms \(settings page \d+\.\d\d, )"
         LR"(tab control, factory reset, menu \d+\.\d\d\)\n)"},
        {"a moment", [] { CTraceStep::Mark(L"CMainForm::Create form made"); },
         LR"(CMainForm::Create form made at \d+\.\d ms\n)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTraceCapture trace;
        // The step object lives inside the lambda, so its destructor has already written the line
        // when this call returns. A mark writes at once.
        c.step();
        const std::vector<std::wstring> writes = CTraceCapture::Writes();
        // The line must come out in a single write, not in pieces as a frame's trace does.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_TRUE(std::regex_match(writes[0], std::wregex(c.pattern)))
            << std::string(writes[0].begin(), writes[0].end());
    }
}

// The parts cover the step without a gap: they add up to its total, and the start is the
// performance counter's time when the step began.
TEST(TraceStep, PartsAddUpToTheTotalAndTheStartIsTheCountersTime)
{
    CTraceCapture trace;
    const double before = CStopwatch::NowMs();
    {
        CTraceStep step(L"step", CTraceStep::kWithStart);
        // A part runs from its own call to the next one or to the step's end, so "first" holds the
        // 20 ms sleep and "second" the 10 ms one.
        step.Part(L"first");
        Sleep(20);
        step.Part(L"second");
        Sleep(10);
    }
    const double after = CStopwatch::NowMs();
    const std::wstring line = CTraceCapture::Text();
    const std::vector<double> n = NumbersAfter(line, {L"at", L"ms:", L"first", L"second"});
    ASSERT_EQ(n.size(), 4u) << std::string(line.begin(), line.end());
    // The start is printed to a tenth of a millisecond, so rounding may put it slightly outside
    // the two readings.
    EXPECT_GE(n[0], before - 0.1);
    EXPECT_LE(n[0], after + 0.1);
    // Three numbers rounded to two decimals can be off by 0.005 each, 0.015 together, which stays
    // within 0.02.
    EXPECT_NEAR(n[2] + n[3], n[1], 0.02);
    // Sleep may return a little early with the system's clock tick, so the bound is below 20.
    EXPECT_GE(n[2], 15.0) << "the first part ended before its sleep";
    EXPECT_LE(n[1], after - before + 0.02);
}

TEST(TraceStep, NothingIsTracedWhileTracingIsOff)
{
    CTraceCapture trace(0);
    {
        // The inner block ends the step before the check, so its closing line would be seen too.
        CTraceStep step(L"CTabPageDEF::ShowConnection", CTraceStep::kWithStart);
        step.Part(L"settings");
        CTraceStep::Mark(L"CMainForm::Create form made");
    }
    CTraceStep::Mark(L"CMainForm::Create pages made");
    EXPECT_TRUE(CTraceCapture::Writes().empty());
}
