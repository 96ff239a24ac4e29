// tavro-screenshots.exe: the Windows half of scripts/screenshots.sh. Against the simulated
// controller on a virtual COM port (listed through a Ports device node, as a USB adapter is),
// it starts the installed program from its program folder as a user would, and saves the
// pictures of the user guide, as the screen shows them, title bar included:
//   <out>\settings-connected-<suffix>.bmp   the settings page of a connected controller
//   <out>\settings-bypass-run-<suffix>.bmp  the lamps while BYPASS and RUN are on
//   <out>\firmware-uploading-<suffix>.bmp   the firmware page during an upgrade with <firmware>
// and, for the manifest beside the pictures (ScreenshotManifest.h), the language texts that each
// picture shows, read from the program's controls as it was taken:
//   <out>\manifest-<suffix>.txt
// The program shows the language that the installation stored.
//
//   tavro-screenshots <program folder> <firmware file> <out folder> <suffix>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/install/ScreenshotManifest.h"

#include "resources/MainFormIds.h"
#include "resources/PageDefIds.h"
#include "resources/PageUpdateIds.h"
#include "sim/ControllerModel.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/TestText.h"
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

bool Fail(const std::string& what)
{
    Say("FAIL: " + what);
    return false;
}

// A control that shows a language text, the key of which is named after the control.
struct ShownText {
    int id;
    const wchar_t* key;
    const wchar_t* form;
};
constexpr ShownText Shown(int id, const wchar_t* key, const wchar_t* form)
{
    return {id, key, form};
}
#define PLAIN_TEXT(id) Shown(id, L"" #id, L"text")
#define FORMAT_TEXT(id) Shown(id, L"" #id, L"format")

const ShownText kMainFormTexts[] = {PLAIN_TEXT(IDC_BUTTON_CONNECT), PLAIN_TEXT(IDC_BUTTON_FACTORYRESET)};
const wchar_t* const kTabKeys[] = {L"IDD_PAGEDEF", L"IDD_PAGEUPDATE"};
const ShownText kSettingsTexts[] = {
    PLAIN_TEXT(IDC_PAGEDEF_HEADER),
    PLAIN_TEXT(IDC_STATIC_SYSTEMID),
    PLAIN_TEXT(IDC_STATIC_RUNSW_PUSHTIME),
    PLAIN_TEXT(IDC_STATIC_RUNSW_PUSHTIME_SEC),
    PLAIN_TEXT(IDC_CHECK_CHSW_LOCK),
    PLAIN_TEXT(IDC_STATIC_CH1),
    PLAIN_TEXT(IDC_STATIC_CH2),
    PLAIN_TEXT(IDC_STATIC_CH3),
    PLAIN_TEXT(IDC_STATIC_CH4),
    PLAIN_TEXT(IDC_STATIC_CH5),
    PLAIN_TEXT(IDC_STATIC_CH6),
    PLAIN_TEXT(IDC_STATIC_CH7),
    PLAIN_TEXT(IDC_STATIC_CH8),
    PLAIN_TEXT(IDC_STATIC_BYPASS),
    PLAIN_TEXT(IDC_STATIC_RUN),
    PLAIN_TEXT(IDC_STATIC_CH_LAMP),
    PLAIN_TEXT(IDC_STATIC_CH_SWITCH),
    // Every switching button carries the mark of this one key; the first stands for them all.
    PLAIN_TEXT(IDC_BUTTON_CH1_ONOFF),
    PLAIN_TEXT(IDC_STATIC_CH_UNCONTROL),
    PLAIN_TEXT(IDC_STATIC_CH_ONDELAY),
    PLAIN_TEXT(IDC_STATIC_CH_OFFDELAY),
    PLAIN_TEXT(IDC_STATIC_DC),
    PLAIN_TEXT(IDC_RADIO_DC0),
    PLAIN_TEXT(IDC_RADIO_DC1),
    PLAIN_TEXT(IDC_RADIO_DC2),
    PLAIN_TEXT(IDC_STATIC_IPADDR),
    PLAIN_TEXT(IDC_STATIC_GATEWAY),
    PLAIN_TEXT(IDC_STATIC_SUBNET),
    PLAIN_TEXT(IDC_STATIC_MAC),
    PLAIN_TEXT(IDC_BUTTON_NET_APPLY),
};
// The progress bar's text is drawn, not held by a window: it is not read here.
const ShownText kFirmwareTexts[] = {
    PLAIN_TEXT(IDC_PAGEUPDATE_HEADER),       PLAIN_TEXT(IDC_FIRMWARE_STATIC_INFO1),
    FORMAT_TEXT(IDC_FIRMWARE_STATIC_INFO2),  PLAIN_TEXT(IDC_FIRMWARE_STATIC_UPDATE1),
    PLAIN_TEXT(IDC_FIRMWARE_STATIC_UPDATE2), PLAIN_TEXT(IDC_FIRMWARE_STATIC_UPDATE3),
    PLAIN_TEXT(IDC_FIRMWARE_BUTTON_BROWSE),  PLAIN_TEXT(IDC_FIRMWARE_BUTTON_START),
    PLAIN_TEXT(IDC_FIRMWARE_STATIC_RECOVER), PLAIN_TEXT(IDC_FIRMWARE_BUTTON_RECOVER),
};

// The language texts of the picture <picture>, which shows page <page>: every one that is on
// the screen, as the program's controls hold it now.
template <size_t N>
void Record(const CAppUnderTest& app, const std::wstring& picture, const wchar_t* page, const ShownText (&pageTexts)[N],
            std::vector<CScreenshotManifest::Entry>& manifest)
{
    const std::wstring language = app.ComboItem(IDC_COMBO_LANGUAGE, app.ComboSelection(IDC_COMBO_LANGUAGE));
    auto add = [&](const ShownText& shown) {
        if (app.IsVisible(shown.id))
            manifest.push_back({picture, language, page, shown.key, shown.form, app.Text(shown.id)});
    };
    for (const ShownText& shown : kMainFormTexts) add(shown);
    for (int tab = 0; tab < 2; ++tab)
        manifest.push_back({picture, language, page, kTabKeys[tab], L"text", app.TabLabel(IDC_TAB_MAIN, tab)});
    for (const ShownText& shown : pageTexts) add(shown);
}

bool WriteManifest(const std::wstring& path, const std::vector<CScreenshotManifest::Entry>& manifest)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return Fail("cannot write " + Narrow(path));
    bool ok = true;
    for (const CScreenshotManifest::Entry& entry : manifest) {
        const std::string line = Narrow(CScreenshotManifest::Line(entry)) + "\n";
        ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    ok = std::fclose(file) == 0 && ok;
    return ok || Fail("cannot write " + Narrow(path));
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
           const std::wstring& out, const std::wstring& suffix, std::vector<CScreenshotManifest::Entry>& manifest)
{
    const auto picture = [&](const wchar_t* name) { return name + (L"-" + suffix) + L".png"; };
    if (!app.Start({}, 30000, programFolder)) return Fail("the program did not start: " + app.Error());
    // Where a user's window would be: away from the corner of the screen.
    SetWindowPos(app.MainWindow(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    if (!app.Click(IDC_BUTTON_CONNECT)) return Fail("cannot press Connect");
    if (!CAppUnderTest::WaitFor([&] { return Connected(app); }, 20000))
        return Fail("not connected; status line: " + Narrow(app.Text(IDC_STATIC_STATUS)));
    if (!Save(app, out, L"settings-connected", suffix)) return false;
    Record(app, picture(L"settings-connected"), L"settings", kSettingsTexts, manifest);

    PushStatus(sim, {0x05, 0, 0, 0, 0x00, 0x00});
    if (!Save(app, out, L"settings-bypass-run", suffix)) return false;
    Record(app, picture(L"settings-bypass-run"), L"settings", kSettingsTexts, manifest);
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
    Record(app, picture(L"firmware-uploading"), L"firmware", kFirmwareTexts, manifest);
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
    {
        // The scale the pictures are taken at (the prefix's LogPixels).
        HDC screen = GetDC(nullptr);
        Say("the screen has " + std::to_string(GetDeviceCaps(screen, LOGPIXELSY)) + " dots per inch");
        ReleaseDC(nullptr, screen);
    }
    const std::wstring out = argv[3], suffix = argv[4];
    std::vector<CScreenshotManifest::Entry> manifest;
    bool ok;
    {
        CAppUnderTest app;
        ok = Shoot(app, sim, argv[1], argv[2], out, suffix, manifest);
        if (app.IsRunning() && !app.Close()) ok = Fail("the program did not close");
    }
    ok = ok && WriteManifest(out + L"\\manifest-" + suffix + L".txt", manifest);
    sim.Stop();
    return ok ? 0 : 1;
}
