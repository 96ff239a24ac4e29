#include "update/TabPageUPDATE.h"
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "protocol/TraceStep.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"
#include "firmware/FirmwareMessages.h"
#include "serial/RegisteredMessages.h"
#include "base/SystemLibrary.h"
#include "firmware/AtmegaFw.h"
#include "firmware/FirmwareImage.h"
#include "serial/PortDiscovery.h"
#include "serial/PortName.h"
#include <windows.h>
#include <commdlg.h>
#include <cwchar>
#include <vector>

namespace {

// Paths are read back from the path box and taken from the file dialog up to this length.
constexpr size_t kMaxPath = 1023;

struct LanguageItem {
    int id;
    const wchar_t* key;
};
// In the order the texts are applied.
const LanguageItem kLanguageItems[] = {
    {IDC_PAGEUPDATE_HEADER, L"IDC_PAGEUPDATE_HEADER"},
    {IDC_FIRMWARE_STATIC_INFO1, L"IDC_FIRMWARE_STATIC_INFO1"},
    {IDC_FIRMWARE_STATIC_INFO2, L"IDC_FIRMWARE_STATIC_INFO2"},
    {IDC_FIRMWARE_STATIC_UPDATE1, L"IDC_FIRMWARE_STATIC_UPDATE1"},
    {IDC_FIRMWARE_STATIC_UPDATE2, L"IDC_FIRMWARE_STATIC_UPDATE2"},
    {IDC_FIRMWARE_STATIC_UPDATE3, L"IDC_FIRMWARE_STATIC_UPDATE3"},
    {IDC_FIRMWARE_BUTTON_BROWSE, L"IDC_FIRMWARE_BUTTON_BROWSE"},
    {IDC_FIRMWARE_BUTTON_START, L"IDC_FIRMWARE_BUTTON_START"},
    {IDC_FIRMWARE_STATIC_RECOVER, L"IDC_FIRMWARE_STATIC_RECOVER"},
    {IDC_FIRMWARE_BUTTON_RECOVER, L"IDC_FIRMWARE_BUTTON_RECOVER"},
};

struct TextColour {
    int id;
    COLORREF colour;
};
const TextColour kTextColours[] = {
    {IDC_PAGEUPDATE_HEADER, RGB(0, 49, 150)},        {IDC_FIRMWARE_STATIC_INFO1, RGB(37, 87, 255)},
    {IDC_FIRMWARE_STATIC_UPDATE1, RGB(37, 87, 255)}, {IDC_FIRMWARE_STATIC_INFO2, RGB(72, 115, 255)},
    {IDC_FIRMWARE_STATIC_UPDATE2, RGB(150, 49, 0)},  {IDC_FIRMWARE_STATIC_UPDATE3, RGB(150, 49, 0)},
};

// The upload's failure boxes for language files that do not have their texts yet: a failed
// upload is never left unsaid.
const wchar_t kUploadFailedFallback[] =
    L"The firmware upgrade did not complete.\n\nThe power sequencer may be waiting in its boot loader. Connect to it "
    L"again, then start the upgrade again.\nFirmware Upgrade Failed";
const wchar_t kUploadNotStartedFallback[] =
    L"The firmware upgrade did not start: the line to the power sequencer could not be taken over.\n\nNothing was "
    L"sent to its boot loader; the power sequencer keeps its firmware. Check the connection, then start the upgrade "
    L"again.\nFirmware Upgrade Not Started";

// The question before an upload and the reports after it, for language files older than
// their keys. The question's texts, in order: the file, the model code the file is for, the
// model's name, the controller's name, its port and firmware version; its numbers: the file's
// size and its blocks.
const wchar_t kConfirmFallback[] =
    L"Write this firmware file to the power sequencer?\n\nFile: %s\nSize: %d bytes in %d blocks\nMade for: model code "
    L"%s (%s)\n\nPower sequencer: %s on %s, firmware %s\n\nDo not switch the power sequencer off or unplug the cable "
    L"while the upgrade runs.\nFirmware Upgrade";
// Seconds, port.
const wchar_t kWaitingFallback[] =
    L"Firmware upload complete. Waiting up to %d s for the power sequencer on %s to restart...";
// Model, port, version before, version now.
const wchar_t kCompletedFallback[] = L"The firmware upgrade is complete: the power sequencer answers again.\n\n%s on "
                                     L"%s\nFirmware before: %s\nFirmware now: %s\nFirmware Upgrade Complete";
const wchar_t kVerifiedFallback[] = L"Firmware upgrade complete: %s on %s, firmware %s before, %s now.";
// Port, seconds.
const wchar_t kNotBackStatusFallback[] = L"The power sequencer did not answer on %s within %d s after the upgrade: "
                                         L"switch it off and on, then connect again.";
const wchar_t kNotBackFallback[] =
    L"The firmware upload completed, but the power sequencer did not answer on %s within %d s.\n\nSwitch the power "
    L"sequencer off and on, then press Connect/Disconnect to connect again and check its firmware version. If it still "
    L"does not answer, try the upgrade again.\nFirmware Upgrade: No Answer";

// The recovery's texts. The question's texts: the port, the file, the model code; its numbers:
// the file's size and its blocks.
const wchar_t kRecoverConfirmFallback[] =
    L"Write this firmware file to the boot loader on %s?\n\nFile: %s\nSize: %d bytes in %d blocks\nMade for: model "
    L"code %s\n\nNo power sequencer answers to tell its model: write the file only if the power sequencer on this "
    L"port is of that model.\n\nThe boot loader is asked for up to 10 s. If the power sequencer does not answer, "
    L"switch it off and on while it is asked.\nFirmware Recovery";
// Port, port.
const wchar_t kNoBootLoaderFallback[] =
    L"Recovery ended: no boot loader answered on %s.\n\nOnly the boot loader's entry request was sent, nothing "
    L"else. Switch the power sequencer off and on during the recovery, and check that %s is its port, then try "
    L"again.\nFirmware Recovery: No Boot Loader";
const wchar_t kNoPortFallback[] =
    L"Type or choose the port of the power sequencer (for example COM3), then try again.\nFirmware Recovery";
// A controller in its boot loader has no version to tell.
const wchar_t kNoVersion[] = L"-";

std::wstring PortText(int port)
{
    return L"COM" + std::to_wstring(port);
}

std::wstring FromAnsi(const std::string& text)
{
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], n) != n) return std::wstring();
    return wide;
}

} // namespace

CTabPageUPDATE::CTabPageUPDATE()
    : CDialogPage(IDD_PAGEUPDATE), m_upload(g_AtmegaFw, m_line, *this), m_recovery(g_AtmegaFw, m_recoveryLine, *this)
{
}

CTabPageUPDATE::~CTabPageUPDATE()
{
    m_upload.Cancel();
    m_recovery.Cancel();
    ProtectUpload(false);
}

BOOL CTabPageUPDATE::OnInitDialog()
{
    CDialogPage::OnInitDialog();
    m_wndProgress.SubclassItem(m_hWnd, IDC_PROGRESS_FWPROC);
    m_wndProgress.SetDpi(Dpi());
    SetItemFont(IDC_PAGEUPDATE_HEADER, HostBoldFont(), true);
    UpdateFirmwareInfo();
    return TRUE;
}

void CTabPageUPDATE::ApplyDpi(UINT dpi)
{
    if (!m_hWnd || dpi == 0 || dpi == Dpi()) return;
    // The bar's text font is scaled with the other controls' (it answers WM_GETFONT).
    CDialogPage::ApplyDpi(dpi);
    m_wndProgress.SetDpi(dpi);
}

LRESULT CTabPageUPDATE::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == FirmwareMessages::Get().atmegaRxData) OnBootReply(uint8_t(lp & 0xFF));
    if (msg == FirmwareMessages::Get().recoveryLineOpened) OnRecoveryLineOpened(int(lp));
    return CDialogPage::WindowProc(msg, wp, lp);
}

bool CTabPageUPDATE::OnCommand(int id, int code, HWND ctl)
{
    if (code == BN_CLICKED && id == IDC_FIRMWARE_BUTTON_BROWSE) {
        OnBrowse();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_FIRMWARE_BUTTON_START) {
        OnUpgrade();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_FIRMWARE_BUTTON_RECOVER) {
        OnRecover();
        return true;
    }
    if (code == CBN_DROPDOWN && id == IDC_FIRMWARE_COMBO_RECOVERPORT) {
        // The ports present now; what was typed stays in the edit field.
        HWND combo = GetItem(IDC_FIRMWARE_COMBO_RECOVERPORT);
        const std::wstring typed = GetItemText(IDC_FIRMWARE_COMBO_RECOVERPORT);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        std::vector<int> ports;
        EnumerateComPorts(ports);
        for (int port : ports) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PortText(port).c_str()));
        SetItemText(IDC_FIRMWARE_COMBO_RECOVERPORT, typed);
        return true;
    }
    return CDialogPage::OnCommand(id, code, ctl);
}

HBRUSH CTabPageUPDATE::OnCtlColor(HDC dc, HWND ctl, UINT kind)
{
    const int id = GetDlgCtrlID(ctl);
    for (const TextColour& c : kTextColours) {
        if (c.id != id) continue;
        HBRUSH brush =
            reinterpret_cast<HBRUSH>(DefaultProc(kind, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
        SetTextColor(dc, c.colour);
        SetBkMode(dc, TRANSPARENT);
        return brush;
    }
    return CDialogPage::OnCtlColor(dc, ctl, kind);
}

// ---- The file ----

void CTabPageUPDATE::OnBrowse()
{
    const std::wstring file = AskFirmwareFile();
    if (file.empty()) return; // cancelled (or failed): nothing changes
    if (LoadImageFile(file) == 0)
        MessageBoxW(m_hWnd, LangTextBody(L"IDS_FWMSG_FILE_ERROR").c_str(),
                    LangTextCaption(L"IDS_FWMSG_FILE_ERROR").c_str(), MB_ICONERROR);
}

std::wstring CTabPageUPDATE::AskFirmwareFile()
{
    const std::wstring folder = (Host() ? Host()->ProgramFolder() : std::wstring(L".")) + L"\\firmware";
    // The language text holds "description|pattern|"; the dialog wants NUL-separated pairs
    // ending in an empty string, hence the extra NUL at the end.
    std::wstring filter = LangTextBody(L"IDS_FILTER_FWFILE");
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.push_back(L'\0');

    wchar_t file[kMaxPath + 1] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    ofn.lpstrFile = file;
    ofn.nMaxFile = DWORD(kMaxPath + 1);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER;
    // The common dialogs' library is loaded when the dialog is first opened: the program
    // starts without it.
    typedef BOOL(WINAPI * GetOpenFileNameFn)(OPENFILENAMEW*);
    static const auto getOpenFileName = SystemLibraryFunction<GetOpenFileNameFn>(L"comdlg32.dll", "GetOpenFileNameW");
    if (!getOpenFileName || !getOpenFileName(&ofn)) return std::wstring();
    return file;
}

uint32_t CTabPageUPDATE::LoadImageFile(const std::wstring& path)
{
    // With no controller connected the identity is cleared and the model code is 0.
    const uint8_t modelCode = g_ZEFOFunc.Identity().ModelCode();
    const bool valid = g_AtmegaFw.Load(path.c_str(), modelCode) == 1;
    if (valid) {
        m_wndProgress.SetRange(0, short(g_AtmegaFw.m_nLength / 100));
        m_wndProgress.SetPos(0);
        m_wndProgress.m_strText = LangText(L"IDC_PROGRESS_FWPROC1");
        m_wndProgress.RedrawNow();
        SetItemText(IDC_FIRMWARE_EDIT_PATH, path);
    } else {
        m_wndProgress.SetPos(0);
        m_wndProgress.m_strText.clear();
        m_wndProgress.RedrawNow();
        SetItemText(IDC_FIRMWARE_EDIT_PATH, std::wstring());
    }
    EnableItem(IDC_FIRMWARE_EDIT_PATH, true);
    EnableItem(IDC_FIRMWARE_BUTTON_BROWSE, true);
    EnableItem(IDC_FIRMWARE_BUTTON_START, valid);
    m_wndProgress.SetTextFont(HostBoldFont());
    ShowConnectionState();
    return valid ? g_AtmegaFw.m_nLength : 0;
}

void CTabPageUPDATE::EndUpload()
{
    m_bUploading = 0;
    m_upload.Cancel(); // the page is refreshed under a running upload: it ends here
    m_recovery.Cancel();
    m_recoveryLine.Close();
    ProtectUpload(false);
    if (Host()) Host()->EnableForm(true);

    std::wstring path = GetItemText(IDC_FIRMWARE_EDIT_PATH);
    if (path.size() > kMaxPath) path.resize(kMaxPath);
    LoadImageFile(path);

    // Connected by the flag while the port object is already gone: nothing can be sent.
    if (g_ZEFOFunc.m_bConnected && !g_ZEFOFunc.m_pComm) {
        EnableItem(IDC_FIRMWARE_EDIT_PATH, false);
        EnableItem(IDC_FIRMWARE_BUTTON_BROWSE, false);
        EnableItem(IDC_FIRMWARE_BUTTON_START, false);
        m_wndProgress.m_strText = LangText(L"IDC_PROGRESS_FWPROC3");
        m_wndProgress.RedrawNow();
    }
}

void CTabPageUPDATE::ShowConnectionState()
{
    // The recovery owns its port: it is offered only while no connection is made or looked for
    // (a controller that answers is upgraded with Upgrade) and no upload runs.
    const bool idle = !g_ZEFOFunc.m_pComm && !UploadActive();
    EnableItemIfDiffers(IDC_FIRMWARE_COMBO_RECOVERPORT, idle);
    EnableItemIfDiffers(IDC_FIRMWARE_BUTTON_RECOVER, idle);
}

// ---- The firmware info line and the language ----

std::wstring CTabPageUPDATE::FirmwareInfoText() const
{
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    // The pattern comes from a language file: it is filled by the safe formatter, never printf.
    return LangFormatInfo(L"IDC_FIRMWARE_STATIC_INFO2", FromAnsi(id.ModelName()), id.FirmwareMajor(),
                          id.FirmwareMinor(), id.FirmwareThird(), id.FirmwareFourth());
}

void CTabPageUPDATE::UpdateFirmwareInfo()
{
    CTraceStep step(L"CTabPageUPDATE::UpdateFirmwareInfo", CTraceStep::kWithStart);
    SetItemText(IDC_FIRMWARE_STATIC_INFO2, g_ZEFOFunc.m_bConnected ? FirmwareInfoText() : std::wstring());
    EndUpload();
}

void CTabPageUPDATE::ApplyLanguage()
{
    for (const LanguageItem& item : kLanguageItems) SetItemText(item.id, LangText(item.key));
    SetItemText(IDC_FIRMWARE_STATIC_INFO2, g_ZEFOFunc.m_bConnected ? FirmwareInfoText() : std::wstring());
}

// ---- The upload ----

void CTabPageUPDATE::OnUpgrade()
{
    if (m_upload.Active() || m_bConfirming) return;
    if (!g_ZEFOFunc.m_pComm) { // nothing connected: nothing is sent, the page reloads
        EndUpload();
        return;
    }
    m_strUpgradeTarget = g_ZEFOFunc.m_pComm->m_target.Name();
    m_strUpgradeModel = FromAnsi(g_ZEFOFunc.Identity().ModelName());
    m_strVersionBefore = FromAnsi(g_ZEFOFunc.Identity().FirmwareVersionText());
    if (!ConfirmUpgrade()) return; // No: nothing is sent and the page stays as it was
    // A connection that ended while the question was shown leaves no open port: the engine
    // then ends at once as not started, and says so.
    LockForUpload();
    m_upload.Start();
}

void CTabPageUPDATE::LockForUpload()
{
    // Locked before the engine starts: it may wait for a quiet line, and nothing the user
    // does may reach the controller from here on.
    EnableItem(IDC_FIRMWARE_BUTTON_RECOVER, false);
    EnableItem(IDC_FIRMWARE_COMBO_RECOVERPORT, false);
    EnableItem(IDC_FIRMWARE_EDIT_PATH, false);
    EnableItem(IDC_FIRMWARE_BUTTON_BROWSE, false);
    EnableItem(IDC_FIRMWARE_BUTTON_START, false);
    if (Host()) {
        Host()->EnableForm(false);
        // A number changed on the settings page just before would be written 500 ms after its
        // change, into the boot loader's stream: it is dropped before the line is taken.
        Host()->DropPendingWrites();
    }
    ProtectUpload(true);
}

void CTabPageUPDATE::OnRecover()
{
    if (UploadActive() || m_bConfirming || g_ZEFOFunc.m_pComm) return;
    const int port = ParseComPortName(GetItemText(IDC_FIRMWARE_COMBO_RECOVERPORT));
    if (port == 0) {
        ShowUploadMessage(LangTextOr(L"IDS_FWMSG_RECOVER_NO_PORT", kNoPortFallback));
        return;
    }
    const std::wstring path = AskFirmwareFile();
    if (path.empty()) return;
    // No controller tells its model: the file is taken for the model its trailer names, and
    // the question names that model code for the technician to confirm.
    if (g_AtmegaFw.LoadForItsModel(path.c_str()) != 1) {
        MessageBoxW(m_hWnd, LangTextBody(L"IDS_FWMSG_FILE_ERROR").c_str(),
                    LangTextCaption(L"IDS_FWMSG_FILE_ERROR").c_str(), MB_ICONERROR);
        return;
    }
    m_strUpgradeTarget = PortText(port);
    m_strUpgradeModel.clear();
    m_strVersionBefore = kNoVersion;
    if (!ConfirmRecovery(path) || g_ZEFOFunc.m_pComm) { // a Connect pressed meanwhile owns the ports
        g_AtmegaFw.Reset();
        return;
    }
    // A port that cannot be opened (not present, or another program has it) ends as an upload
    // that did not start, with nothing sent.
    m_bRecovering = true;
    LockForUpload();
    m_wndProgress.SetRange(0, short(g_AtmegaFw.m_nLength / 100));
    m_wndProgress.SetPos(0);
    SetItemText(IDC_FIRMWARE_EDIT_PATH, path);
    // The port opens off the window's thread; the recovery starts once it is open.
    if (m_recoveryLine.Open(port, m_hWnd) != 1) OnRecoveryLineOpened(-4);
}

void CTabPageUPDATE::OnRecoveryLineOpened(int result)
{
    if (!m_bRecovering || m_recovery.Active()) return;
    if (result == 1) {
        m_recovery.StartRecovery();
        return;
    }
    m_recoveryLine.Close();
    m_recovery.Cancel();
    OnUploadEnded(UploadOutcome::NotStarted);
}

bool CTabPageUPDATE::ConfirmRecovery(const std::wstring& path)
{
    const uint8_t* image = g_AtmegaFw.m_pData.get();
    const uint32_t length = g_AtmegaFw.m_nLength;
    wchar_t modelCode[8] = L"";
    swprintf(modelCode, 8, L"0x%02X", unsigned(image[length]));
    const std::wstring text =
        SafeFormat(LangTextOr(L"IDS_FWMSG_RECOVER_CONFIRM", kRecoverConfirmFallback),
                   {m_strUpgradeTarget, path, modelCode, length + 1, CountFirmwareBlocks(image, length)});
    m_bConfirming = true;
    const int answer =
        MessageBoxW(m_hWnd, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_YESNO | MB_ICONQUESTION);
    m_bConfirming = false;
    return answer == IDYES;
}

bool CTabPageUPDATE::ConfirmUpgrade()
{
    const uint8_t* image = g_AtmegaFw.m_pData.get();
    const uint32_t length = g_AtmegaFw.m_nLength;
    // The image was loaded against the connected controller, so its trailer is that model's code.
    wchar_t modelCode[8] = L"";
    swprintf(modelCode, 8, L"0x%02X", image ? unsigned(image[length]) : 0u);
    const std::wstring text = SafeFormat(LangTextOr(L"IDS_FWMSG_UPGRADE_CONFIRM", kConfirmFallback),
                                         {GetItemText(IDC_FIRMWARE_EDIT_PATH), modelCode, m_strUpgradeModel,
                                          m_strUpgradeModel, m_strUpgradeTarget, m_strVersionBefore,
                                          image ? length + 1 : 0u, CountFirmwareBlocks(image, length)});
    // The question's own message loop goes on dispatching: a second click must not ask again.
    m_bConfirming = true;
    const int answer =
        MessageBoxW(m_hWnd, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_YESNO | MB_ICONQUESTION);
    m_bConfirming = false;
    return answer == IDYES;
}

CSerialPort* CTabPageUPDATE::ConnectionPort()
{
    return g_ZEFOFunc.m_pComm;
}

void CTabPageUPDATE::OnBootReply(uint8_t reply)
{
    Engine().OnReply(reply);
}

void CTabPageUPDATE::OnTimer(UINT_PTR id)
{
    if (id != IDT_FIRMWARE_UPLOAD) {
        CDialogPage::OnTimer(id);
        return;
    }
    Engine().OnTimer();
}

void CTabPageUPDATE::SetUploadTimer(unsigned periodMs)
{
    if (periodMs != 0)
        SetTimer(IDT_FIRMWARE_UPLOAD, periodMs);
    else
        KillTimer(IDT_FIRMWARE_UPLOAD);
}

void CTabPageUPDATE::OnUploadEntered()
{
    m_bUploading = 1;
    m_wndProgress.SetText(LangText(L"IDC_PROGRESS_FWPROC2"));
}

void CTabPageUPDATE::OnUploadProgress(uint32_t done, uint32_t total)
{
    if (done < total) m_wndProgress.SetPos(int(done / 100));
}

void CTabPageUPDATE::OnUploadEnded(UploadOutcome outcome)
{
    const bool entered = Engine().Entered();
    const bool recovery = m_bRecovering;
    m_bRecovering = false;
    EndUpload();
    if (recovery) {
        OnRecoveryEnded(outcome);
        return;
    }
    if (outcome == UploadOutcome::Completed) {
        // The controller restarts with its new firmware: the connection ends, and the form finds
        // the controller again on its port once it has restarted (OnUpgradeReconnectEnded).
        PressConnectButton();
        if (!Host()) return; // a page on its own has no connection to make again
        Host()->ReconnectAfterUpgrade(m_strUpgradeTarget);
        Host()->ShowStatus(SafeFormat(LangTextOr(L"IDS_MSG_UPGRADE_WAITING", kWaitingFallback),
                                      {CFirmwareUpload::kComeBackSeconds, m_strUpgradeTarget}));
        return;
    }
    if (!entered) {
        // Nothing reached the boot loader (the line never got quiet, or the entry request was
        // not written): the controller runs its firmware as before, and the connection is left
        // as it is (a link lost meanwhile has ended it already).
        ShowUploadMessage(LangTextOr(L"IDS_FWMSG_UPLOAD_NOT_STARTED", kUploadNotStartedFallback));
        return;
    }
    // The controller may sit in its boot loader, which answers no request: the connection
    // ends now rather than by the keep-alive's time-out a few seconds later.
    if (g_ZEFOFunc.m_bConnected) PressConnectButton();
    ShowUploadMessage(LangTextOr(L"IDS_FWMSG_UPLOAD_FAILED", kUploadFailedFallback));
}

void CTabPageUPDATE::OnRecoveryEnded(UploadOutcome outcome)
{
    const std::wstring port = m_strUpgradeTarget;
    // The file was loaded for the model its trailer names, not for a connected controller.
    g_AtmegaFw.Reset();
    SetItemText(IDC_FIRMWARE_EDIT_PATH, std::wstring());
    if (outcome == UploadOutcome::Completed) {
        // The controller restarts with its new firmware: the form looks for it on that port.
        if (!Host()) return;
        Host()->ReconnectAfterUpgrade(m_strUpgradeTarget);
        Host()->ShowStatus(SafeFormat(LangTextOr(L"IDS_MSG_UPGRADE_WAITING", kWaitingFallback),
                                      {CFirmwareUpload::kComeBackSeconds, port}));
        return;
    }
    if (outcome == UploadOutcome::NoBootLoader) {
        ShowUploadMessage(
            SafeFormat(LangTextOr(L"IDS_FWMSG_RECOVER_NO_BOOT_LOADER", kNoBootLoaderFallback), {port, port}));
        return;
    }
    ShowUploadMessage(
        LangTextOr(outcome == UploadOutcome::NotStarted ? L"IDS_FWMSG_UPLOAD_NOT_STARTED" : L"IDS_FWMSG_UPLOAD_FAILED",
                   outcome == UploadOutcome::NotStarted ? kUploadNotStartedFallback : kUploadFailedFallback));
}

void CTabPageUPDATE::OnUpgradeReconnectEnded(bool back)
{
    const std::wstring port = m_strUpgradeTarget;
    if (back) {
        const ControllerIdentity& id = g_ZEFOFunc.Identity();
        const std::wstring model = FromAnsi(id.ModelName());
        const std::wstring now = FromAnsi(id.FirmwareVersionText());
        if (Host())
            Host()->ShowStatus(SafeFormat(LangTextOr(L"IDS_MSG_UPGRADE_VERIFIED", kVerifiedFallback),
                                          {model, port, m_strVersionBefore, now}));
        // A language file older than the versions in this text shows it without them; the
        // status line has them still.
        const std::wstring text = SafeFormat(LangTextOr(L"IDS_FWMSG_UPLOAD_COMPLETED", kCompletedFallback),
                                             {model, port, m_strVersionBefore, now});
        MessageBoxW(m_hWnd, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_ICONINFORMATION);
        return;
    }
    if (Host())
        Host()->ShowStatus(SafeFormat(LangTextOr(L"IDS_MSG_UPGRADE_NOT_BACK", kNotBackStatusFallback),
                                      {port, CFirmwareUpload::kComeBackSeconds}));
    ShowUploadMessage(SafeFormat(LangTextOr(L"IDS_FWMSG_UPGRADE_NOT_BACK", kNotBackFallback),
                                 {port, CFirmwareUpload::kComeBackSeconds}));
}

void CTabPageUPDATE::ShowUploadMessage(const std::wstring& text)
{
    MessageBoxW(m_hWnd, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_ICONWARNING);
}

void CTabPageUPDATE::PressConnectButton()
{
    if (Host()) Host()->PressConnectButton();
}

// While an upload runs, Windows asks before it shuts down (the main frame refuses the end of
// the session, and this reason is shown beside the program). The engine keeps the PC awake.
void CTabPageUPDATE::ProtectUpload(bool on)
{
    HWND frame = m_hWnd ? GetAncestor(m_hWnd, GA_ROOT) : nullptr;
    if (on == m_bProtected || frame == nullptr) return;
    if (on) {
        std::wstring reason = LangText(L"IDD_PAGEUPDATE");
        if (reason.empty()) reason = LangText(L"IDC_FIRMWARE_BUTTON_START");
        m_bProtected = ShutdownBlockReasonCreate(frame, reason.c_str()) != FALSE;
    } else {
        ShutdownBlockReasonDestroy(frame);
        m_bProtected = false;
    }
}
