/*
 * Measures a step between construction and destruction and writes it as a single trace line. Part
 * only collects labels and times; the destructor closes the last part, builds the text and sends
 * it.
 */
#include "protocol/TraceStep.h"

#include "protocol/DebugTrace.h"
#include "ui/Stopwatch.h"

#include <cwchar>
#include <string>

namespace {

// The number as DebugTrace's own formatter writes it.
std::wstring Number(const wchar_t* format, double value)
{
    wchar_t text[64];
    _snwprintf(text, 63, format, value);
    // _snwprintf writes no terminator when the text fills the space it was given.
    text[63] = L'\0';
    return text;
}

// Traced whenever trace lines go anywhere: the debugger output (/debug) or the support log.
bool Tracing()
{
    return IsTraceWritten();
}

} // namespace

CTraceStep::CTraceStep(const wchar_t* name, Form form) : m_name(name), m_form(form), m_bTracing(Tracing())
{
    // Decided once, so a step begun with tracing off stays silent to its end.
    if (!m_bTracing) return;
    m_startMs = CStopwatch::NowMs();
    m_partStartMs = m_startMs;
}

void CTraceStep::Part(const wchar_t* label)
{
    if (!m_bTracing) return;
    // The first call only sets the label: with a start at 100 ms and calls at 102 and 110, the
    // first part gets 10 ms, not 8.
    if (m_partLabel) {
        const double now = CStopwatch::NowMs();
        m_parts.push_back({m_partLabel, now - m_partStartMs});
        m_partStartMs = now;
    }
    m_partLabel = label;
}

CTraceStep::~CTraceStep()
{
    if (!m_bTracing) return;
    const double endMs = CStopwatch::NowMs();
    // Uses the same end time as the total, so the unrounded parts add up to it.
    if (m_partLabel) m_parts.push_back({m_partLabel, endMs - m_partStartMs});
    std::wstring line = m_name;
    if (m_form == kWithStart) line += L" at " + Number(L"%.1f", m_startMs) + L" ms:";
    line += L" " + Number(L"%.2f", endMs - m_startMs) + L" ms";
    for (size_t i = 0; i < m_parts.size(); ++i)
        line += (i == 0 ? L" (" : L", ") + std::wstring(m_parts[i].label) + L" " + Number(L"%.2f", m_parts[i].ms);
    if (!m_parts.empty()) line += L")";
    DebugTrace(L"%ls\n", line.c_str());
}

void CTraceStep::Mark(const wchar_t* what)
{
    if (Tracing()) DebugTrace(L"%ls at %.1f ms\n", what, CStopwatch::NowMs());
}
