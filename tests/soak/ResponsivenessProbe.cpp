/*
 * Times how long a window takes to answer an empty message, on a background thread that runs
 * between Start and Stop. Run sends the probes and Add books each result in both the phase and the
 * total figures. These are shared with the callers of TakePhase and Total, so m_lock guards them.
 */
#include "tests/soak/ResponsivenessProbe.h"

#include <cstdio>

std::string ResponsivenessFigures::Describe() const
{
    char text[160];
    snprintf(text, sizeof text, "%u probes, longest %.1f ms, %u over 1 s, %u missed", probes, maxMs, overOneSecond,
             missed);
    return text;
}

void CResponsivenessProbe::Start(HWND hWnd)
{
    // Joining first means m_hWnd is not changed under a running thread; assigning to a std::thread
    // that is still joinable would also terminate the program.
    Stop();
    m_hWnd = hWnd;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_phase = ResponsivenessFigures{};
        m_total = ResponsivenessFigures{};
    }
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
}

// Harmless when repeated or never started. Run checks the flag only between probes, so the join
// can last as long as a pending probe, up to kWaitLimitMs.
void CResponsivenessProbe::Stop()
{
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
}

ResponsivenessFigures CResponsivenessProbe::TakePhase()
{
    // Copying and clearing under one lock keeps a probe from being lost between two phases.
    std::lock_guard<std::mutex> lock(m_lock);
    ResponsivenessFigures f = m_phase;
    m_phase = ResponsivenessFigures{};
    return f;
}

ResponsivenessFigures CResponsivenessProbe::Total() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_total;
}

double CResponsivenessProbe::NowMs()
{
    LARGE_INTEGER freq{}, now{};
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(freq.QuadPart);
}

// The caller holds m_lock. A missed probe counts in probes but leaves maxMs alone; an answer after
// 1200 ms raises overOneSecond and, if the longest so far, sets maxMs and maxAtMs.
void CResponsivenessProbe::Add(ResponsivenessFigures& f, bool answered, double sentMs, double ms)
{
    ++f.probes;
    if (!answered) {
        ++f.missed;
        return;
    }
    if (ms > 1000.0) ++f.overOneSecond;
    if (ms > f.maxMs) {
        f.maxMs = ms;
        f.maxAtMs = sentMs;
    }
}

void CResponsivenessProbe::Run()
{
    while (!m_bStop) {
        if (!IsWindow(m_hWnd)) break;
        const double sent = NowMs();
        DWORD_PTR result = 0;
        // No SMTO_ABORTIFHUNG: a window that is slow to answer is to be timed, not skipped.
        LRESULT answered = SendMessageTimeoutW(m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, kWaitLimitMs, &result);
        const double ms = NowMs() - sent;
        // A window destroyed meanwhile (the program closed) is no missed answer.
        if (!answered && !IsWindow(m_hWnd)) break;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Add(m_phase, answered != 0, sent, ms);
            Add(m_total, answered != 0, sent, ms);
        }
        // Sleeps in 10 ms steps so that Stop is noticed soon. The pause follows the answer, so a
        // 300 ms answer puts the next probe about 400 ms after the last.
        for (DWORD slept = 0; slept < kPeriodMs && !m_bStop; slept += 10) Sleep(10);
    }
}
