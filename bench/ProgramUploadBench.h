#pragma once
// The firmware upload in the whole program: a 32 KiB image in 256-byte blocks, Upgrade pressed
// to the last block acknowledged, against the line time of everything that crosses the line;
// then the memory again (the open-file dialog's libraries and threads stay loaded).
#include "sim/SimulatorPort.h"
#include "tests/soak/SoakDriver.h"

class CProgramUploadBench {
public:
    // The driver's program runs and is not connected; the simulator answers on its only port.
    CProgramUploadBench(CSoakDriver& driver, CSimulatorPort& sim) : m_driver(driver), m_sim(sim) {}

    // Connects, uploads, prints the figures, and waits for the controller to run again.
    bool Run();

private:
    CSoakDriver& m_driver;
    CSimulatorPort& m_sim;
};
