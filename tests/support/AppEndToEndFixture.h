#pragma once
// The gtest fixture of the end-to-end suites of the window program: the end-to-end rig
// (CEndToEndRig) opened in SetUp and taken down in TearDown. The program itself is started
// by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/EndToEndRig.h"

class AppEndToEndFixture : public ::testing::Test, protected CEndToEndRig {
protected:
    // appPort: the program's end (COM<appPort>, with its device node); simPort: the
    // controller's. A failed test's screenshot is named screenshotPrefix + the test's name.
    AppEndToEndFixture(int appPort, int simPort, const wchar_t* screenshotPrefix)
        : CEndToEndRig(appPort, simPort, screenshotPrefix)
    {
    }

    void SetUp() override { ASSERT_TRUE(Open()) << Error(); }
    void TearDown() override { Close(); }

    void StartApp(const std::vector<std::wstring>& args = {}) { ASSERT_TRUE(StartProgram(args)) << Error(); }
    // The text of a key in the language file the program has selected, with its line breaks.
    std::wstring Lang(const wchar_t* key) const { return m_app.LangText(key); }
};
