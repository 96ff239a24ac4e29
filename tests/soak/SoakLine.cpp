/*
 * Builds a simulated serial line in order: cable, device node, then simulator. The first step that
 * fails leaves its reason in m_strError and m_bReady false, so callers check IsReady before use.
 */
#include "tests/soak/SoakLine.h"

namespace {

std::wstring PortName(int port)
{
    return L"COM" + std::to_wstring(port);
}

} // namespace

CSoakLine::CSoakLine(int appPort, int simPort, bool silent, bool pace) : m_nAppPort(appPort)
{
    m_pair = std::make_unique<CVirtualComPair>(appPort, simPort);
    if (!m_pair->IsReady()) {
        m_strError = "virtual pair COM" + std::to_string(appPort) + "/COM" + std::to_string(simPort) + ": " + m_pair->Error();
        return;
    }
    if (!RestoreNode()) {
        m_strError = "no device node for COM" + std::to_string(appPort);
        return;
    }
    // Set before the simulator starts, so that a silent one does not answer even the first
    // request.
    SetSilent(silent);
    int started = m_sim.Start(simPort, pace);
    if (started != 1) {
        m_strError = "simulator on COM" + std::to_string(simPort) + ": " + std::to_string(started);
        return;
    }
    m_bReady = true;
}

CSoakLine::~CSoakLine()
{
    m_sim.Stop();
    m_node.reset();
    m_pair.reset();
}

void CSoakLine::RemoveNode()
{
    if (m_node) m_node->Remove();
    m_node.reset();
}

bool CSoakLine::RestoreNode()
{
    // Drops the old node first; assignment alone would create the new one while the old one still
    // existed.
    m_node.reset();
    m_node = std::make_unique<CPortDeviceNode>(PortName(m_nAppPort));
    return m_node->IsRegistered();
}

void CSoakLine::SetSilent(bool silent)
{
    // Replaces the whole set of faults, so others set through Sim() return to their defaults.
    SimFaultOptions faults;
    faults.silent = silent;
    m_sim.SetFaults(faults);
}
