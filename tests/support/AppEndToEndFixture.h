#pragma once
// The start of every end-to-end test of the real program: a virtual COM pair with the
// program's end registered as a Ports device node (so that the search lists it) and the
// simulated controller on the far end. The program itself is started by the test. Teardown
// saves a screenshot of a failed test's window as an artefact, closes the program, stops the
// simulator and removes the node and the pair.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"

class AppEndToEndFixture : public ::testing::Test {
protected:
    // appPort: the program's end (COM<appPort>, with its device node); simPort: the
    // controller's. A failed test's screenshot is named screenshotPrefix + the test's name.
    AppEndToEndFixture(int appPort, int simPort, const wchar_t* screenshotPrefix);

    void SetUp() override;
    void TearDown() override;

    // "COM61" for port 61: the name of the program's port and of its device node.
    std::wstring AppPortName() const { return L"COM" + std::to_wstring(m_nAppPort); }
    // The running test's name.
    static std::wstring TestName();

    void StartApp(const std::vector<std::wstring>& args = {});
    // The text of a key in the language file the program has selected, with its line breaks.
    std::wstring Lang(const wchar_t* key);

    std::unique_ptr<CVirtualComPair> m_pair;
    std::unique_ptr<CPortDeviceNode> m_node;
    CSimulatorPort m_sim;
    CAppUnderTest m_app;

private:
    const int m_nAppPort;
    const int m_nSimPort;
    const std::wstring m_strScreenshotPrefix;
};
