#include "bench/BenchTools.h"

#include <algorithm>
#include <cstdio>

#include "bench/ConnectView.h"
#include "tests/support/UnixProcFile.h"
#include "ui/Stopwatch.h"

double NowMs()
{
    return CStopwatch::NowMs();
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Range(const std::vector<double>& v)
{
    if (v.empty()) return "none";
    char text[64];
    snprintf(text, sizeof text, "%.1f to %.1f", *std::min_element(v.begin(), v.end()),
             *std::max_element(v.begin(), v.end()));
    return text;
}

const char* MetText(bool met)
{
    return met ? "met" : "not met";
}

void Figure(const char* name, double value, const char* unit, double limit, const char* limitNote)
{
    std::printf("[bench] %-16s %10.2f %-3s limit %10.2f %-3s ratio %6.3f   (%s)\n", name, value, unit, limit, unit,
                value / limit, limitNote);
    std::fflush(stdout);
}

bool Failed(const std::string& why)
{
    std::printf("[bench] FAILED: %s\n", why.c_str());
    std::fflush(stdout);
    return false;
}

double WaitTime(const std::function<bool()>& pred, DWORD timeoutMs, DWORD pollMs)
{
    const double end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        if (pred()) return NowMs();
        Sleep(pollMs);
    }
    return -1;
}

// A disconnect's refresh and repaint go on for a while after its controls show the Idle look,
// and the repaint of the page's controls, one WM_PAINT each, leaves the window quick to answer
// between them: hence the update regions as well as the answers.
bool WaitQuiet(HWND hWnd, const CConnectView* view, DWORD timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    int quick = 0;
    while (NowMs() < end) {
        const double t0 = NowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) return false;
        quick = NowMs() - t0 < 20.0 && !(view && view->PaintPending()) ? quick + 1 : 0;
        if (quick >= 3) return true;
        Sleep(30);
    }
    return false;
}

std::string Uptime()
{
    std::string text = ReadSmallFile("Z:\\proc\\loadavg");
    if (text.empty()) text = "?";
    std::string first3;
    int spaces = 0;
    for (char c : text) {
        if (c == ' ' && ++spaces == 3) break;
        first3 += c;
    }
    return first3;
}
