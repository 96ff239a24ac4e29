#pragma once
// Presses the firmware page's Upgrade of the program under test from outside and answers the
// question it asks before anything is sent. Used by the end-to-end tests, the soak driver, the
// benchmarks and the screenshots.
#include <windows.h>

#include "resources/PageUpdateIds.h"
#include "tests/support/AppUnderTest.h"

namespace UpgradeDriver {

// Clicks Upgrade and waits for its question; null when none came.
inline HWND Ask(CAppUnderTest& app, DWORD timeoutMs = 10000)
{
    if (!app.Click(IDC_FIRMWARE_BUTTON_START)) return nullptr;
    return app.FindMessageBox(timeoutMs);
}

// Clicks Upgrade and answers Yes; true when the question came and went.
inline bool Confirm(CAppUnderTest& app, DWORD timeoutMs = 10000)
{
    HWND box = Ask(app, timeoutMs);
    return box != nullptr && CAppUnderTest::AnswerMessageBox(box, IDYES);
}

} // namespace UpgradeDriver
