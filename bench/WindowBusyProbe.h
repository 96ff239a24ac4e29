#pragma once
// Times how busy a window's thread is: from a thread of its own it sends WM_NULL to the
// window again and again (1 ms apart) and keeps when each was sent and answered. A probe
// waits for whatever the thread is doing (a handler, a paint), so the answers' delays add up
// to the time the thread was busy while probed.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CWindowBusyProbe {
public:
    struct Probe {
        double sentMs = 0; // performance counter, milliseconds
        double answeredMs = 0;
    };

    CWindowBusyProbe() = default;
    ~CWindowBusyProbe() { Stop(); }
    CWindowBusyProbe(const CWindowBusyProbe&) = delete;
    CWindowBusyProbe& operator=(const CWindowBusyProbe&) = delete;

    void Start(HWND hWnd);
    void Stop();
    std::vector<Probe> Probes() const;
    // The answers' delays beyond the quickest answer, summed, and the longest delay, of the
    // probes sent from fromMs on.
    double BusyMs(double fromMs) const;
    double LongestMs(double fromMs) const;

private:
    void Run();

    HWND m_hWnd = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_lock;
    std::vector<Probe> m_probes;
};
