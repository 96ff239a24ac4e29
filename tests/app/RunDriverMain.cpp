// tavro-run-driver.exe: the Windows half of scripts/run.sh. It lists the program's COM port
// with a Ports device node (so that the controller search finds it), starts TavroUtility.exe
// from $TAVRO_BUILD_DIR/program, presses Connect/Disconnect and waits for the connection, saves
// a screenshot, and then either closes the program or waits until the user has closed it.
//
//   tavro-run-driver --port N [--connect] [--screenshot NAME] [--close]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "resources/Resource.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/TestText.h"

namespace {

void Usage()
{
    std::printf("usage: tavro-run-driver --port N [--connect] [--screenshot NAME] [--close]\n"
                "  --port N           COM port number the utility is to find (required)\n"
                "  --connect          press Connect/Disconnect and wait until connected\n"
                "  --screenshot NAME  save the main window as NAME.bmp in $TAVRO_BUILD_DIR/artifacts\n"
                "  --close            close the utility afterwards (else wait until it is closed)\n");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int port = 0;
    bool connect = false, close = false;
    std::wstring screenshot;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--port" && i + 1 < argc)
            port = _wtoi(argv[++i]);
        else if (a == L"--connect")
            connect = true;
        else if (a == L"--close")
            close = true;
        else if (a == L"--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    if (port < 1 || port > 255) {
        Usage();
        return 2;
    }

    CPortDeviceNode node(L"COM" + std::to_wstring(port));
    if (!node.IsRegistered()) {
        std::printf("run-driver: could not register a device node for COM%d\n", port);
        return 1;
    }
    CAppUnderTest app;
    if (!app.Start()) {
        std::printf("run-driver: the utility did not start: %s\n", app.Error().c_str());
        return 1;
    }
    std::printf("run-driver: the utility runs (process %lu)\n", app.ProcessId());
    std::fflush(stdout);

    int result = 0;
    if (connect) {
        app.Click(IDC_BUTTON_CONNECT);
        bool connected = CAppUnderTest::WaitFor(
            [&] { return app.IsEnabled(IDC_BUTTON_FACTORYRESET) && app.Text(IDC_STATIC_STATUS).empty(); }, 20000);
        if (connected) {
            std::printf("run-driver: connected to the controller on COM%d\n", port);
        } else {
            std::printf("run-driver: not connected; status line: %s\n", Narrow(app.Text(IDC_STATIC_STATUS)).c_str());
            result = 1;
        }
        std::fflush(stdout);
        Sleep(500); // the lamps of the first status
    }
    if (!screenshot.empty()) {
        std::wstring path = app.SaveScreenshot(screenshot);
        if (path.empty()) {
            std::printf("run-driver: no screenshot saved\n");
            result = 1;
        } else {
            std::printf("run-driver: screenshot %s\n", Narrow(path).c_str());
        }
        std::fflush(stdout);
    }
    if (close) {
        if (!app.Close()) std::printf("run-driver: the utility had to be killed\n");
    } else {
        std::printf("run-driver: close the utility's window to end\n");
        std::fflush(stdout);
        WaitForSingleObject(app.Process(), INFINITE);
    }
    return result;
}
