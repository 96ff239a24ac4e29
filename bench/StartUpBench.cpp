/*
 * Times two programs from the spawn to the painted window, with the bare window as the yardstick
 * for the real one. Run takes the medians of the plain starts and keeps them with their ratio in
 * members. It then hands over to StartTraces, which repeats the starts while a debug-output
 * listener collects trace lines, and breaks the time down by step. Both handle a start in the same
 * order: spawn, wait for the paint, close, wait until the screen area is clear, pause.
 */
#include "bench/StartUpBench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "bench/BareWindowIds.h"
#include "bench/BenchTools.h"
#include "bench/DebugOutputListener.h"
#include "bench/LaunchedProgram.h"
#include "resources/Resource.h"
#include "tests/support/EndToEndRig.h"

namespace {

// The time in a trace line "... at 123.4 ms", -1 when it has none.
double TraceTime(const std::string& line)
{
    // The last " at " counts, so the same word earlier in the line does no harm; atof stops at the
    // blank before "ms".
    const size_t at = line.rfind(" at ");
    if (at == std::string::npos || line.find(" ms", at) == std::string::npos) return -1;
    return atof(line.c_str() + at + 4);
}

} // namespace

// The program and the bare window, started alternately: spawn to the button's text on the
// screen. Then traced starts (/debug) of both, with the steps of their own trace lines.
bool CStartUpBench::Run()
{
    const std::wstring program = CAppUnderTest::ProgramFolder() + L"\\TavroUtility.exe";
    const std::wstring bare = BesideThisProgram(L"BareWindow.exe");
    std::vector<double> times, bareTimes;
    for (int i = 0; i < m_startups; ++i) {
        // Alternating spreads a drift in the machine's load over both programs instead of one.
        for (int which = 0; which < 2; ++which) {
            LaunchedProgram l;
            if (!Spawn(which == 0 ? program : bare, L"", l)) return Failed("start-up: CreateProcessW failed");
            RECT where{};
            const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000, where);
            CloseLaunched(l);
            if (t < 0)
                return Failed(which == 0 ? "start-up: the program's window did not show its texts"
                                         : "start-up: the bare window did not show");
            // The paint is looked for on the screen, so remains of this window could be mistaken
            // for the next one.
            if (!WaitScreenCleared(where)) return Failed("start-up: the closed window stays on the screen");
            (which == 0 ? times : bareTimes).push_back(t);
            Sleep(300);
        }
        std::printf("[bench] start-up %d: the program %.1f ms, the bare window %.1f ms\n", i + 1, times.back(),
                    bareTimes.back());
    }
    const double median = Median(times), bareMedian = Median(bareTimes);
    std::printf(
        "[bench] %-16s %10.1f ms  bare window %8.1f ms  ratio (bare / program) %.3f, aim 0.6, %s   (median of %zu "
        "each, alternately; spawn to the window painted with its texts; program %.1f to %.1f, bare %.1f to %.1f)\n",
        "start-up", median, bareMedian, bareMedian / median, bareMedian / median >= 0.6 ? "met" : "not met",
        times.size(), *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
        *std::min_element(bareTimes.begin(), bareTimes.end()), *std::max_element(bareTimes.begin(), bareTimes.end()));
    // Set before the traces run, so the medians hold even when StartTraces fails. With 150 ms for
    // the program and 120 ms for the bare window the ratio is 0.8, which meets the aim of 0.6.
    m_startRatio = bareMedian / median;
    m_startMs = median;
    m_bareStartMs = bareMedian;
    std::fflush(stdout);
    return m_startTraces <= 0 || StartTraces(program, bare);
}

bool CStartUpBench::StartTraces(const std::wstring& program, const std::wstring& bare)
{
    CDebugOutputListener listener;
    if (!listener.Start()) return Failed("start traces: the debug-output buffer is taken");
    // Per step (in the order of the first run), the times after the spawn of each run.
    std::vector<std::string> steps;
    // The map sorts by name, so the vector beside it is what keeps the order for printing.
    std::map<std::string, std::vector<double>> at;
    for (int i = 0; i < m_startTraces; ++i) {
        for (int which = 0; which < 2; ++which) {
            listener.Take();
            LaunchedProgram l;
            if (!Spawn(which == 0 ? program : bare, L"/debug", l)) return Failed("start traces: CreateProcessW failed");
            RECT where{};
            const double t = WaitPainted(l, which == 0 ? IDC_BUTTON_CONNECT : IDOK, 15000, where);
            // Leaves time for trace lines written around the paint to arrive before they are
            // taken.
            Sleep(200);
            const auto pieces = listener.Take(l.pi.dwProcessId);
            CloseLaunched(l);
            if (t < 0) return Failed("start traces: no window");
            if (!WaitScreenCleared(where)) return Failed("start traces: the closed window stays on the screen");
            const char* who = which == 0 ? "program" : "bare window";
            for (const auto& piece : pieces) {
                std::string line = piece.text;
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                const double when = TraceTime(line);
                // A time in the line is not enough: only lines with these prefixes count as
                // start-up steps.
                const bool startLine =
                    line.rfind("CMainApp::", 0) == 0 || line.rfind("CMainForm::FillLanguageList", 0) == 0 ||
                    line.rfind("CMainForm::OnLanguageSelChange", 0) == 0 || line.rfind("CMainForm::Create", 0) == 0 ||
                    line.rfind("CTabPageDEF::OnInitDialog", 0) == 0 || line.rfind("BareWindow", 0) == 0;
                if (when < 0 || !startLine) continue;
                // Without its time the line is the same in each run and can serve as the key. The
                // program's name in front keeps the two programs' steps apart.
                const std::string step = std::string(who) + ": " + line.substr(0, line.rfind(" at "));
                if (!at.count(step)) steps.push_back(step);
                // The trace gives clock readings, not durations: a line at 812.5 ms after a spawn
                // at 800 ms is stored as 12.5.
                at[step].push_back(when - l.spawnMs);
            }
            const std::string end = std::string(who) + ": its texts on the screen";
            if (!at.count(end)) steps.push_back(end);
            // Unlike the trace times, t already counts from the spawn, so nothing is subtracted.
            at[end].push_back(t);
            Sleep(300);
        }
    }
    std::printf("[bench] start-up steps after the spawn, median of %d traced starts each (/debug):\n", m_startTraces);
    for (const std::string& step : steps) {
        // The number of values can differ from m_startTraces, as a step may be absent from one run
        // or come twice in another.
        const auto& v = at[step];
        std::printf("[bench]   %8.1f ms  (%.1f to %.1f)  %s\n", Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()), step.c_str());
    }
    std::fflush(stdout);
    return true;
}
