#pragma once
// One serial line as the soak runs need it: a virtual cable (the program's end COMa, the
// controller's end COMb), a Ports device node for COMa so that the program's search lists
// it, and the simulated controller on COMb. The node can be removed and put back, as an
// adapter that is unplugged and plugged in again.
#include <memory>
#include <string>

#include "sim/SimulatorPort.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"

class CSoakLine {
public:
    // The simulator answers unless silent is set (then it only listens).
    CSoakLine(int appPort, int simPort, bool silent = false, bool pace = false);
    ~CSoakLine();
    CSoakLine(const CSoakLine&) = delete;
    CSoakLine& operator=(const CSoakLine&) = delete;

    bool IsReady() const { return m_bReady; }
    const std::string& Error() const { return m_strError; }
    int AppPort() const { return m_nAppPort; }
    CSimulatorPort& Sim() { return m_sim; }

    bool HasNode() const { return m_node && m_node->IsRegistered(); }
    void RemoveNode();     // the device node only; the cable stays
    bool RestoreNode();    // a fresh node with the same port name
    void SetSilent(bool silent);

private:
    int m_nAppPort;
    std::unique_ptr<CVirtualComPair> m_pair;
    std::unique_ptr<CPortDeviceNode> m_node;
    CSimulatorPort m_sim;
    bool m_bReady = false;
    std::string m_strError;
};
