/*
 * Measures a window's thread by timing WM_NULL round trips on a worker thread; callers get copies
 * of the probe list, taken under the lock, so they can evaluate it while Run still appends.
 */
#include "bench/WindowBusyProbe.h"

#include <algorithm>

#include "tests/soak/ResponsivenessProbe.h"

void CWindowBusyProbe::Start(HWND hWnd)
{
    // Run reads m_hWnd without the lock, so an earlier thread must have ended before it changes.
    Stop();
    m_hWnd = hWnd;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_probes.clear();
    }
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
}

void CWindowBusyProbe::Stop()
{
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::vector<CWindowBusyProbe::Probe> CWindowBusyProbe::Probes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_probes;
}

double CWindowBusyProbe::BusyMs(double fromMs) const
{
    const std::vector<Probe> probes = Probes();
    // The quickest answer of the whole run, even from before fromMs, counts as idle cost: delays
    // of 0.1, 0.1 and 5.1 ms give 5 ms.
    double quickest = 1e9;
    for (const Probe& p : probes) quickest = std::min(quickest, p.answeredMs - p.sentMs);
    double busy = 0;
    for (const Probe& p : probes)
        if (p.sentMs >= fromMs) busy += p.answeredMs - p.sentMs - quickest;
    return busy;
}

double CWindowBusyProbe::LongestMs(double fromMs) const
{
    double longest = 0;
    for (const Probe& p : Probes())
        if (p.sentMs >= fromMs) longest = std::max(longest, p.answeredMs - p.sentMs);
    return longest;
}

void CWindowBusyProbe::Run()
{
    while (!m_bStop) {
        Probe p;
        p.sentMs = CResponsivenessProbe::NowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) break;
        p.answeredMs = CResponsivenessProbe::NowMs();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_probes.push_back(p);
        }
        Sleep(1);
    }
}
