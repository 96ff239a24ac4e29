#pragma once
// The rest figures: not connected, nothing happening, the processor time and thread switches
// per second of the program's Wine process and of the prefix's wineserver, beside the bare
// window's; the resident memory of both, with their largest mappings.
#include "bench/ProcessRest.h"
#include "bench/UnixProcess.h"
#include "tests/soak/SoakDriver.h"

class CRestBench {
public:
    // Stretches of seconds each.
    explicit CRestBench(int seconds) : m_seconds(seconds) {}

    // The bare window first, then the program, which driver starts (it stays running for the
    // figures after this one). Prints both figures.
    bool Run(CSoakDriver& driver);
    const ProcessRest& Bare() const { return m_bare; }
    const ProcessRest& Program() const { return m_program; }
    const CUnixProcess::Sample& BareMemory() const { return m_bareMemory; }

private:
    int m_seconds;
    ProcessRest m_bare, m_program;
    CUnixProcess::Sample m_bareMemory{};
};
