#pragma once
// A program the benchmark starts itself, for the start-up and rest figures: the spawn, the
// wait until its window shows a button's text on the screen, and its close.
#include <windows.h>

#include <string>

// A process the benchmark started, with its Windows and its Unix side.
struct LaunchedProgram {
    PROCESS_INFORMATION pi{};
    double spawnMs = 0; // NowMs right before CreateProcessW
};

bool Spawn(const std::wstring& exe, const std::wstring& args, LaunchedProgram& out);
// Closes a window the benchmark started and waits for its process to end.
void CloseLaunched(LaunchedProgram& l);
// The time after the spawn when the window shows the button's text, -1 when it did not in
// time; where the button lies on the screen.
double WaitPainted(const LaunchedProgram& l, int buttonId, DWORD timeoutMs, RECT& where);
// After a window closed: its button's place is painted over, so that the next start, which
// opens its window in the same place, is not seen painted before it is (nothing repaints the
// screen beneath a closed window here: it keeps the window's last pixels).
bool WaitScreenCleared(const RECT& where);
// A file in this program's folder.
std::wstring BesideThisProgram(const wchar_t* file);
