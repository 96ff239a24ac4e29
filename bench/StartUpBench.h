#pragma once
// The start-up figure: the program and the bare window (bench/BareWindow.cpp) started
// alternately, spawn to the window painted with its language texts (the Connect button's text
// on the screen; the bare window's OK); then traced starts (/debug) of both, with the steps of
// the program's own trace after the spawn: process start, common controls, font, form and
// pages, registry, language file, first paint.
#include <string>

class CStartUpBench {
public:
    // startups of each, alternately; then startTraces traced starts of each (none with 0).
    CStartUpBench(int startups, int startTraces) : m_startups(startups), m_startTraces(startTraces) {}

    // Prints every start and the figure with its aim.
    bool Run();
    // The medians of the last Run.
    double ProgramMs() const { return m_startMs; }
    double BareMs() const { return m_bareStartMs; }
    double Ratio() const { return m_startRatio; }

private:
    bool StartTraces(const std::wstring& program, const std::wstring& bare);

    int m_startups;
    int m_startTraces;
    double m_startMs = 0, m_bareStartMs = 0, m_startRatio = 0;
};
