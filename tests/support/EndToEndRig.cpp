/*
 * Builds the line between a program and the simulated controller, and reports the first step that
 * fails through Error(). Open must succeed before StartProgram is of use. After a failed Open, the
 * parts already built stay until Close or the destructor removes them.
 */
#include "tests/support/EndToEndRig.h"

#include <gtest/gtest.h>

#include <cstring>

CEndToEndRig::CEndToEndRig(int appPort, int simPort, const std::wstring& screenshotPrefix)
    : m_nAppPort(appPort), m_nSimPort(simPort), m_strScreenshotPrefix(screenshotPrefix)
{
}

CEndToEndRig::~CEndToEndRig()
{
    Close();
}

bool CEndToEndRig::Open(bool paced, bool silent)
{
    m_bReady = false;
    m_strError.clear();
    m_pair = std::make_unique<CVirtualComPair>(m_nAppPort, m_nSimPort);
    if (!m_pair->IsReady()) {
        m_strError = "virtual pair COM" + std::to_string(m_nAppPort) + "/COM" + std::to_string(m_nSimPort) + ": " +
                     m_pair->Error();
        return false;
    }
    if (!RestoreNode()) {
        m_strError = "no device node for COM" + std::to_string(m_nAppPort);
        return false;
    }
    // The option is set before the start, so the simulator never runs without it.
    if (silent) SetSilent(true);
    const int started = m_sim.Start(m_nSimPort, paced);
    if (started != 1) {
        m_strError = "simulator on COM" + std::to_string(m_nSimPort) + ": " + std::to_string(started);
        return false;
    }
    m_bReady = true;
    return true;
}

bool CEndToEndRig::StartProgram(const std::vector<std::wstring>& args)
{
    if (!m_app.Start(args)) {
        m_strError = "program: " + m_app.Error();
        return false;
    }
    return true;
}

// Can be called repeatedly: the program is skipped once it has ended and resetting an empty
// pointer does nothing.
void CEndToEndRig::Close()
{
    CloseProgram(m_app, m_strScreenshotPrefix);
    m_sim.Stop();
    m_node.reset();
    m_pair.reset();
    m_bReady = false;
}

void CEndToEndRig::CloseProgram(CAppUnderTest& app, const std::wstring& screenshotPrefix)
{
    if (!app.IsRunning()) return;
    if (::testing::Test::HasFailure()) app.SaveScreenshot(screenshotPrefix + TestName());
    app.Close();
}

void CEndToEndRig::RemoveNode()
{
    if (m_node) m_node->Remove();
    m_node.reset();
}

bool CEndToEndRig::RestoreNode()
{
    // The old node must go first; assignment alone would create the new one, under the same port
    // name, while the old one still existed.
    m_node.reset();
    m_node = std::make_unique<CPortDeviceNode>(AppPortName());
    return m_node->IsRegistered();
}

void CEndToEndRig::SetSilent(bool silent)
{
    // The options are built afresh, so those other than silent are passed with their defaults.
    SimFaultOptions faults;
    faults.silent = silent;
    m_sim.SetFaults(faults);
}

std::wstring CEndToEndRig::TestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no current test, and the name is empty.
    if (test == nullptr) return std::wstring();
    const char* n = test->name();
    return std::wstring(n, n + strlen(n));
}
