// tavro-screenshots.exe: the Windows half of scripts/screenshots.sh. Against the simulated
// controller on a virtual COM port (listed through a Ports device node, as a USB adapter is),
// it starts the installed program from its program folder as a user would, and saves the
// pictures of the user guide, as the screen shows them, title bar included:
//   <out>\settings-connected-<suffix>.bmp   the settings page of a connected controller
//   <out>\settings-bypass-run-<suffix>.bmp  the lamps while BYPASS and RUN are on
//   <out>\firmware-uploading-<suffix>.bmp   the firmware page during an upgrade with <firmware>
// The program shows the language that the installation stored.
//
//   tavro-screenshots <program folder> <firmware file> <out folder> <suffix>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resources/MainFormIds.h"
#include "resources/PageDefIds.h"
#include "resources/PageUpdateIds.h"
#include "sim/ControllerModel.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/VirtualComPair.h"
#include "tests/update/FileDialogDriver.h"
#include "tests/update/UpgradeDriver.h"

namespace {

// The program's end of the cable is COM3, as a first USB-serial adapter often is.
constexpr int kAppPort = 3;
constexpr int kSimPort = 4;
// The model name that the firmware page shows (its last byte stays the model code): a model
// with the DC output and the network port ("FODN"), so that the settings page shows them.
constexpr char kModelName[] = "ZE-FO.R3-FODN";

void Say(const std::string& text)
{
    std::printf("screenshots: %s\n", text.c_str());
    std::fflush(stdout);
}

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? char(c) : '?';
    return s;
}

bool Fail(const std::string& what)
{
    Say("FAIL: " + what);
    return false;
}

// The main window as the screen shows it, as <out>\<name>-<suffix>.bmp.
bool Save(const CAppUnderTest& app, const std::wstring& out, const wchar_t* name, const std::wstring& suffix)
{
    // The window as a user works with it: the active one, its title bar in the active colours.
    // What the program drew reaches the screen a moment later.
    HWND main = app.MainWindow();
    SetForegroundWindow(main);
    if (GetForegroundWindow() != main) return Fail("the program's window is not the active one");
    // Wine may have drawn the frame before the window became the active one: let the frame
    // show what is so.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(main, WM_NCACTIVATE, TRUE, 0, SMTO_ABORTIFHUNG, 3000, &result);
    Sleep(700);
    std::wstring path = out + L"\\" + name + L"-" + suffix + L".bmp";
    CAppUnderTest::Capture capture = app.CaptureWindow(app.MainWindow());
    if (capture.pixels.empty() || !CAppUnderTest::SaveBmp(capture, path)) return Fail("cannot save " + Narrow(path));
    Say("saved " + Narrow(path));
    return true;
}

bool Connected(const CAppUnderTest& app)
{
    return app.IsEnabled(IDC_BUTTON_FACTORYRESET) && app.Text(IDC_STATIC_STATUS).empty() &&
           !app.Text(IDC_FIRMWARE_STATIC_INFO2).empty();
}

// The controller reports a new state, as it does when its switches are used.
void PushStatus(CSimulatorPort& sim, const CControllerModel::Status& status)
{
    sim.SetStatus(status);
    const std::vector<uint8_t> payload(status.begin(), status.end());
    sim.SendRaw(CControllerModel::MakeFrame(0x41, payload));
    sim.WaitUntilSent(2000);
}

bool Shoot(CAppUnderTest& app, CSimulatorPort& sim, const std::wstring& programFolder, const std::wstring& firmware,
           const std::wstring& out, const std::wstring& suffix)
{
    if (!app.Start({}, 30000, programFolder)) return Fail("the program did not start: " + app.Error());
    // Where a user's window would be: away from the corner of the screen.
    SetWindowPos(app.MainWindow(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    if (!app.Click(IDC_BUTTON_CONNECT)) return Fail("cannot press Connect");
    if (!CAppUnderTest::WaitFor([&] { return Connected(app); }, 20000))
        return Fail("not connected; status line: " + Narrow(app.Text(IDC_STATIC_STATUS)));
    if (!Save(app, out, L"settings-connected", suffix)) return false;

    PushStatus(sim, {0x05, 0, 0, 0, 0x00, 0x00});
    if (!Save(app, out, L"settings-bypass-run", suffix)) return false;
    PushStatus(sim, {0x00, 0, 0, 0, 0x00, 0x00});

    // The firmware page, chosen as a user does (the tab control moves on the arrow key).
    HWND tab = app.Control(IDC_TAB_MAIN);
    PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);
    if (!CAppUnderTest::WaitFor([&] { return app.IsVisible(IDC_FIRMWARE_BUTTON_START); }, 3000))
        return Fail("the firmware page did not show");
    HWND dialog = FileDialogDriver::Open(app, IDC_FIRMWARE_BUTTON_BROWSE);
    if (!dialog) return Fail("no open-file dialog");
    if (!FileDialogDriver::Choose(dialog, firmware)) return Fail(FileDialogDriver::Describe(dialog));
    if (!CAppUnderTest::WaitFor([&] { return app.IsEnabled(IDC_FIRMWARE_BUTTON_START); }, 5000))
        return Fail("the firmware file was not accepted: " + Narrow(app.Text(IDC_FIRMWARE_EDIT_PATH)));
    if (!UpgradeDriver::Confirm(app)) return Fail("cannot press Upgrade and confirm it");
    // About two fifths of the sample image.
    if (!sim.WaitForBootBlocks(6, 30000)) return Fail("the upgrade did not start");
    if (!Save(app, out, L"firmware-uploading", suffix)) return false;
    HWND box = app.FindMessageBox(60000);
    if (!box) return Fail("the upgrade did not end");
    CAppUnderTest::AnswerMessageBox(box, IDOK);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        std::printf("usage: tavro-screenshots <program folder> <firmware file> <out folder> <suffix>\n");
        return 2;
    }
    CVirtualComPair pair(kAppPort, kSimPort);
    if (!pair.IsReady()) return Fail("no virtual COM pair: " + pair.Error()) ? 0 : 1;
    CPortDeviceNode node(L"COM" + std::to_wstring(kAppPort));
    if (!node.IsRegistered()) return Fail("no device node for the program's port") ? 0 : 1;
    CSimulatorPort sim;
    if (sim.Start(kSimPort, true) != 1) return Fail("the simulated controller did not start") ? 0 : 1;
    sim.SetModelName(kModelName);
    bool ok;
    {
        CAppUnderTest app;
        ok = Shoot(app, sim, argv[1], argv[2], argv[3], argv[4]);
        if (app.IsRunning() && !app.Close()) ok = Fail("the program did not close");
    }
    sim.Stop();
    return ok ? 0 : 1;
}
