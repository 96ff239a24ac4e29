#pragma once
// Sends WM_NULL to a window every 100 ms from a thread of its own and keeps, per phase, the
// longest time the window took to answer. An answer that takes longer than the wait limit
// (5 s) counts as missed; the window is then hung or gone.
#include <windows.h>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

struct ResponsivenessFigures {
    unsigned probes = 0;
    unsigned missed = 0;          // no answer within the wait limit
    unsigned overOneSecond = 0;   // answered, but later than 1000 ms
    double maxMs = 0;             // longest answer
    double maxAtMs = 0;           // when that probe was sent (CResponsivenessProbe::NowMs)
    std::string Describe() const; // "412 probes, longest 12.3 ms, 0 over 1 s, 0 missed"
};

class CResponsivenessProbe {
public:
    static constexpr DWORD kPeriodMs = 100;
    static constexpr DWORD kWaitLimitMs = 5000;

    CResponsivenessProbe() = default;
    ~CResponsivenessProbe() { Stop(); }
    CResponsivenessProbe(const CResponsivenessProbe&) = delete;
    CResponsivenessProbe& operator=(const CResponsivenessProbe&) = delete;

    void Start(HWND hWnd);
    void Stop();
    // The figures since the last TakePhase (or Start), and a fresh phase from now on.
    ResponsivenessFigures TakePhase();
    // The figures since Start.
    ResponsivenessFigures Total() const;
    // The clock of maxAtMs: milliseconds of the performance counter.
    static double NowMs();

private:
    void Run();
    void Add(ResponsivenessFigures& f, bool answered, double sentMs, double ms);

    HWND m_hWnd = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_lock;
    ResponsivenessFigures m_phase;
    ResponsivenessFigures m_total;
};
