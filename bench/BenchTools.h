#pragma once
// What every figure of the benchmark uses: the clock, medians, polling, the window at rest,
// the printed figure line and the machine's load average.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CConnectView;

// The performance counter in milliseconds, as the program's trace reads it.
double NowMs();
double Median(std::vector<double> v);
// "a to b": the smallest and the largest value.
std::string Range(const std::vector<double>& v);
const char* MetText(bool met);
// "[bench] name  value unit  limit ...  ratio ...  (note)"
void Figure(const char* name, double value, const char* unit, double limit, const char* limitNote);
// Prints the failure; false, for "return Failed(...)" in a step.
bool Failed(const std::string& why);

// Polls pred every pollMs (each poll asks Wine's server, which the program shares, so a finer
// poll would slow what it measures); the time (NowMs) when it first held, or -1.
double WaitTime(const std::function<bool()>& pred, DWORD timeoutMs, DWORD pollMs = 5);
// Waits until no window of the program waits to be painted (with view) and the window answers
// WM_NULL within 20 ms three times in a row, so that a measurement starts with the window's
// thread at rest.
bool WaitQuiet(HWND hWnd, const CConnectView* view = nullptr, DWORD timeoutMs = 10000);
// The machine's load average over 1, 5 and 15 minutes, from /proc/loadavg.
std::string Uptime();
