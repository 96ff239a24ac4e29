#pragma once
// The rig of every end-to-end run of a real program against the simulated controller: a
// virtual COM pair, the program's end (COM<appPort>) registered as a Ports device node so that
// the search lists it, the simulated controller on the far end (COM<simPort>) and the window
// program, driven from outside (CAppUnderTest). Suites that run another program (tavro-cli)
// or several lines for one program use the rig without starting its program.
//
// Close (and the destructor) take it down in the reverse order: a failed test's window is
// saved as a screenshot, the program is closed, then the simulator stops and the node and the
// pair go.
#include <memory>
#include <string>
#include <vector>

#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"

class CEndToEndRig {
public:
    // A failed test's screenshot is named screenshotPrefix + the test's name.
    CEndToEndRig(int appPort, int simPort, const std::wstring& screenshotPrefix = L"failed-");
    ~CEndToEndRig();
    CEndToEndRig(const CEndToEndRig&) = delete;
    CEndToEndRig& operator=(const CEndToEndRig&) = delete;

    // Lays the cable, registers the device node and starts the simulator: paced, every reply
    // byte on its own at 9600 baud; silent, it only listens. False (with Error()) on failure.
    bool Open(bool paced = true, bool silent = false);
    // Starts the window program once the line is open. False (with Error()) on failure.
    bool StartProgram(const std::vector<std::wstring>& args = {});
    void Close();
    bool IsReady() const { return m_bReady; } // Open succeeded
    const std::string& Error() const { return m_strError; }

    int AppPort() const { return m_nAppPort; }
    int SimPort() const { return m_nSimPort; }
    // "COM61" for port 61: the name of the program's port and of its device node.
    std::wstring AppPortName() const { return L"COM" + std::to_wstring(m_nAppPort); }
    CSimulatorPort& Sim() { return m_sim; }
    CAppUnderTest& App() { return m_app; }

    // The adapter unplugged (the node goes, the cable stays) and plugged in again.
    bool HasNode() const { return m_node && m_node->IsRegistered(); }
    void RemoveNode();
    bool RestoreNode(); // a fresh node with the same port name
    void SetSilent(bool silent);

    // The running test's name.
    static std::wstring TestName();
    // Ends a running program; the window of a failed test is saved first, as
    // screenshotPrefix + the test's name.
    static void CloseProgram(CAppUnderTest& app, const std::wstring& screenshotPrefix);

    std::unique_ptr<CVirtualComPair> m_pair;
    std::unique_ptr<CPortDeviceNode> m_node;
    CSimulatorPort m_sim;
    CAppUnderTest m_app;

private:
    const int m_nAppPort;
    const int m_nSimPort;
    const std::wstring m_strScreenshotPrefix;
    bool m_bReady = false;
    std::string m_strError;
};
