/*
 * Runs the program from outside by pressing its controls and then polling what they show until the
 * expected state appears or a time limit passes. Start launches the program and only then ties the
 * counters and the responsiveness probe to its process and main window; Close ends that probe
 * first. Connecting, disconnecting, searching and cancelling all press the same button, so the
 * caller must know which state the program is in. An upload goes through the firmware page, the
 * file choice and the confirmation in that order, after which the upload states can be polled.
 */
#include "tests/soak/SoakDriver.h"
#include "tests/update/UpgradeDriver.h"

#include <dlgs.h>

#include <cstdio>
#include <vector>

#include "resources/Resource.h"

namespace {

// Finds the name box in either layout of the common file dialog: the combo box cmb13 or the plain
// edit edt1. FindWindowExW sees direct children only, so a combo whose edit lies deeper is
// returned itself. The result is null while neither control exists, which ChooseFirmware uses to
// wait.
HWND FileNameBox(HWND dlg)
{
    if (HWND combo = GetDlgItem(dlg, cmb13)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dlg, edt1);
}

} // namespace

CSoakDriver::~CSoakDriver()
{
    m_responsiveness.Stop();
}

bool CSoakDriver::Start()
{
    char trace[8] = "";
    const DWORD n = GetEnvironmentVariableA("TAVRO_SOAK_TRACE", trace, sizeof trace);
    // When the buffer is too small the call returns the size it needs, so n < sizeof trace means
    // the value fitted. An unset variable gives 0.
    const bool traced = n > 0 && n < sizeof trace && trace[0] == '1';
    char wineDebug[256] = "";
    const DWORD kept = GetEnvironmentVariableA("WINEDEBUG", wineDebug, sizeof wineDebug);
    if (traced) {
        // Wine prints the program's OutputDebugString lines only through its relay trace,
        // which is kept to that one call so that the timing stays close to a normal run.
        const wchar_t relay[] = L"KERNEL32.OutputDebugStringW;KERNELBASE.OutputDebugStringW";
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Debug", L"RelayInclude", REG_SZ, relay, sizeof relay);
        // A child process gets its environment when it is created, so this must be set before
        // Start and can be put back straight after it.
        SetEnvironmentVariableA("WINEDEBUG", "+timestamp,+tid,+relay");
    }
    const std::vector<std::wstring> args = traced ? std::vector<std::wstring>{L"/debug"} : std::vector<std::wstring>{};
    const bool started = m_pApp->Start(args);
    // A process handle with nothing running means the program ended by itself, as opposed to a
    // window that did not show in time.
    if (!started && !m_pApp->IsRunning() && m_pApp->Process())
        std::printf("[soak] the program ended at start-up with exit code 0x%08lX\n", m_pApp->ExitCode());
    // Passing null deletes the variable, which restores the case where it was not set before.
    if (traced) SetEnvironmentVariableA("WINEDEBUG", kept > 0 && kept < sizeof wineDebug ? wineDebug : nullptr);
    if (!started) return false;
    m_probe.Attach(m_pApp->Process());
    m_responsiveness.Start(m_pApp->MainWindow());
    return true;
}

bool CSoakDriver::Close()
{
    // Stopped first so that a window that is closing is not counted as one that failed to answer.
    m_responsiveness.Stop();
    return m_pApp->Close();
}

std::wstring CSoakDriver::Lang(const wchar_t* key) const
{
    return m_pApp->LangText(key);
}

std::wstring CSoakDriver::Status() const
{
    return m_pApp->Text(IDC_STATIC_STATUS);
}

bool CSoakDriver::PagesEnabled() const
{
    return m_pApp->IsEnabled(IDC_BUTTON_FACTORYRESET) && m_pApp->IsEnabled(IDC_EDIT_SYSTEMID);
}

bool CSoakDriver::IdleLook() const
{
    return m_pApp->IsEnabled(IDC_COMBO_TARGET) && m_pApp->IsEnabled(IDC_TAB_MAIN) &&
           !m_pApp->IsEnabled(IDC_BUTTON_FACTORYRESET);
}

bool CSoakDriver::Searching() const
{
    // Comparing with the language file's text keeps this working in whichever language is
    // selected.
    return !m_pApp->IsEnabled(IDC_COMBO_TARGET) && Status() == Lang(L"IDS_MSG_SEARCH");
}

bool CSoakDriver::Connect(DWORD timeoutMs)
{
    if (!m_pApp->Click(IDC_BUTTON_CONNECT)) return false;
    // Enabled pages are not enough, since they stay enabled in the Lost state too; the status line
    // must also be empty.
    return CAppUnderTest::WaitFor([&] { return PagesEnabled() && Status().empty(); }, timeoutMs);
}

bool CSoakDriver::Disconnect(DWORD timeoutMs)
{
    if (!m_pApp->Click(IDC_BUTTON_CONNECT)) return false;
    return CAppUnderTest::WaitFor([&] { return IdleLook(); }, timeoutMs);
}

bool CSoakDriver::StartSearch(DWORD timeoutMs)
{
    if (!m_pApp->Click(IDC_BUTTON_CONNECT)) return false;
    const std::wstring search = Lang(L"IDS_MSG_SEARCH");
    return CAppUnderTest::WaitFor([&] { return Status() == search; }, timeoutMs);
}

bool CSoakDriver::CancelSearch(DWORD timeoutMs)
{
    if (!m_pApp->Click(IDC_BUTTON_CONNECT)) return false;
    return CAppUnderTest::WaitFor([&] { return IdleLook() && Status().empty(); }, timeoutMs);
}

bool CSoakDriver::ShowFirmwarePage()
{
    HWND tab = m_pApp->Control(IDC_TAB_MAIN);
    if (!tab) return false;
    // The key moves the selection one tab to the right, so the firmware page must be the next tab.
    // From elsewhere the wait below runs out and the result is false.
    PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);
    return CAppUnderTest::WaitFor([&] { return m_pApp->IsVisible(IDC_FIRMWARE_BUTTON_START); }, 3000);
}

bool CSoakDriver::ChooseFirmware(const std::wstring& path)
{
    if (!m_pApp->Click(IDC_FIRMWARE_BUTTON_BROWSE)) return false;
    HWND dlg = m_pApp->FindMessageBox(10000);
    if (!dlg) return false;
    // The file-name box appears once the dialog has listed its folder.
    CAppUnderTest::WaitFor([&] { return FileNameBox(dlg) != nullptr; }, 5000);
    // Looked up again because the wait's result is ignored; a box that never came is caught here.
    HWND box = FileNameBox(dlg);
    if (!box) return false;
    DWORD_PTR result = 0;
    // The time limit keeps a hung dialog from blocking the run. Text that did not arrive shows up
    // in the last wait, where the path would not match.
    SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 3000, &result);
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    if (!CAppUnderTest::WaitFor([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, 5000)) return false;
    // The comparison is exact, so the path must be given just as the program will display it.
    return CAppUnderTest::WaitFor(
        [&] { return m_pApp->Text(IDC_FIRMWARE_EDIT_PATH) == path && m_pApp->IsEnabled(IDC_FIRMWARE_BUTTON_START); },
        5000);
}

bool CSoakDriver::PressUpgrade()
{
    return UpgradeDriver::Confirm(*m_pApp);
}

bool CSoakDriver::Uploading() const
{
    return !m_pApp->IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE);
}

bool CSoakDriver::UploadEnded() const
{
    // A modal box disables its owner, so the form stays disabled, and this false, while a closing
    // message is still open.
    return m_pApp->IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE) && IsWindowEnabled(m_pApp->Form());
}
