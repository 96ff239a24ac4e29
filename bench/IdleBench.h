#pragma once
// The idle figures: connected and idle, the program's and the wineserver's processor time in
// percent of one core and thread switches per second, with each thread's time; the resident
// memory after connecting beside the bare window's.
#include <string>

#include "bench/ProcessRest.h"
#include "bench/UnixProcess.h"
#include "sim/SimulatorPort.h"
#include "tests/soak/SoakDriver.h"

class CIdleBench {
public:
    // The driver's program runs and is not connected; the simulator answers on its only port.
    // bareRest and bareMemory: the bare window at rest (CRestBench), set beside the figures.
    CIdleBench(CSoakDriver& driver, CSimulatorPort& sim, int seconds, const ProcessRest& bareRest,
               const CUnixProcess::Sample& bareMemory)
        : m_driver(driver), m_sim(sim), m_seconds(seconds), m_bareRest(bareRest), m_bareMemory(bareMemory)
    {
    }

    // Connects, measures a stretch of seconds, prints the figures and disconnects.
    bool Run();
    // The idle figure of the last Run: the program and the wineserver connected, less what the
    // server costs with the bare window alone at rest.
    std::string IdleShare() const { return IdleShare(m_connected); }
    // Resident memory after connecting, program / bare window.
    double MemoryRatio() const;
    const CUnixProcess::Sample& ProgramMemory() const { return m_programMemory; }

private:
    std::string IdleShare(const ProcessRest& r) const;

    CSoakDriver& m_driver;
    CSimulatorPort& m_sim;
    int m_seconds;
    const ProcessRest& m_bareRest;
    const CUnixProcess::Sample& m_bareMemory;
    ProcessRest m_connected;
    CUnixProcess::Sample m_programMemory{};
};
