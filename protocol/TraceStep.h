#pragma once
// CTraceStep: the debug trace of one measured step of a handler, in one line of the handler.
// The step starts when the object is made and is traced when it ends (its scope ends), as
//   "<name> <total> ms"                           or, with kWithStart,
//   "<name> at <start> ms: <total> ms"
// followed by " (<part> <ms>, <part> <ms>, ...)" when the step was cut into parts, and "\n".
// Start times are the performance counter's (CStopwatch), so that they can be laid beside
// another process's; totals and parts have two decimals, start times one.
//
// When tracing is off the step does nothing at all: no clock is read, nothing is formatted,
// so the handlers keep their steps in the build that ships. The texts are literals that
// outlive the step. One thread at a time (the one that made it).
#include <vector>

class CTraceStep {
public:
    enum Form {
        kTotalOnly,
        kWithStart
    };

    explicit CTraceStep(const wchar_t* name, Form form = kTotalOnly);
    ~CTraceStep();
    CTraceStep(const CTraceStep&) = delete;
    CTraceStep& operator=(const CTraceStep&) = delete;

    // Ends the part running (the first part begins with the step) and begins the one named
    // label, which lasts until the next Part or the end of the step.
    void Part(const wchar_t* label);

    // A moment of a longer sequence (the start-up), traced at once as "<what> at <time> ms".
    static void Mark(const wchar_t* what);

private:
    struct TimedPart {
        const wchar_t* label;
        double ms;
    };

    const wchar_t* m_name;
    Form m_form;
    bool m_bTracing;
    double m_startMs = 0;
    double m_partStartMs = 0;
    const wchar_t* m_partLabel = nullptr;
    std::vector<TimedPart> m_parts;
};
