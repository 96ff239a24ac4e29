#pragma once
// The connect over the network: the same connects as over the COM port, to the same paced
// controller behind a serial server on the loopback, raw and RFC 2217, the address typed into
// the target list (at least as fast as over the COM port is the aim); and how long the window
// takes to answer while a connection attempt to an address that never answers runs.
#include "tests/soak/SoakDriver.h"

class CNetworkConnectBench {
public:
    // The driver's program runs and is not connected; connects of each kind per form.
    CNetworkConnectBench(CSoakDriver& driver, int connects) : m_driver(driver), m_connects(connects) {}

    // comMedian: the on-screen connect over the COM port, the figure's aim. Prints the figures
    // and leaves the target list on the search.
    bool Run(double comMedian);

private:
    bool AnswersDuringAnUnansweredAttempt();

    CSoakDriver& m_driver;
    int m_connects;
};
