#include "app/MainForm.h"
#include "TavroVersion.h"
#include "base/ScopedFindHandle.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "text/LangText.h"
#include "app/LanguageSetting.h"
#include "app/MainApp.h"
#include "app/SettingsBackup.h"
#include "app/SupportLog.h"
#include "protocol/DebugTrace.h"
#include "ui/Dpi.h"
#include "ui/RedrawSuspension.h"
#include "protocol/ZEFOFunc.h"
#include "resources/Resource.h"
#include "protocol/ProtocolMessages.h"
#include "firmware/FirmwareMessages.h"
#include "firmware/FirmwareUpload.h"
#include "serial/PortDiscovery.h"
#include "serial/RegisteredMessages.h"
#include "settings/TabPageDEF.h"
#include "protocol/TraceStep.h"
#include "ui/WindowClass.h"
#include "update/TabPageUPDATE.h"

namespace {
// What the status line says where a language file is older than the text.
const wchar_t kConnectTargetFallback[] = L"Connected to the power sequencer at %s.";
const wchar_t kConnectingFallback[] = L"Connecting to %s...";
const wchar_t kNeedsPortFallback[] = L"%s: a port number is needed, e.g. 192.168.1.20:4001.";
const wchar_t kInvalidTargetFallback[] = L"%s is neither a COM port nor a network address.";
const wchar_t kSilentFallback[] = L"No power sequencer answered on %s.";
const wchar_t kBluetoothFallback[] = L"(Bluetooth)";

// Why a named target did not open, as the status line tells it.
struct FailureText {
    LineFailure failure;
    const wchar_t* key;
    const wchar_t* fallback;
};
const FailureText kFailureTexts[] = {
    {LineFailure::Missing, L"IDS_MSG_TARGET_MISSING", L"%s was not found: no such port, or its adapter is unplugged."},
    {LineFailure::InUse, L"IDS_MSG_TARGET_IN_USE", L"%s is in use by another program, or access to it is denied."},
    {LineFailure::Refused, L"IDS_MSG_TARGET_REFUSED", L"%s refused the line settings (9600 baud, 8N1)."},
    {LineFailure::NoResources, L"IDS_MSG_TARGET_NO_RESOURCES",
     L"%s could not be opened: the system is short of resources."},
    {LineFailure::HostNotFound, L"IDS_MSG_TARGET_HOST_NOT_FOUND", L"%s: the host name is not known."},
    {LineFailure::ConnectRefused, L"IDS_MSG_TARGET_CONNECT_REFUSED",
     L"%s refused the connection: nothing listens on that port."},
    {LineFailure::NoAnswer, L"IDS_MSG_TARGET_NO_ANSWER", L"%s did not answer the connection in time."},
    {LineFailure::NotComPortServer, L"IDS_MSG_TARGET_NOT_COM_PORT_SERVER",
     L"%s does not take the RFC 2217 COM port option."},
};

std::wstring TargetFailureText(const LinkEvent& event, const std::wstring& name)
{
    if (!event.silent) {
        for (const FailureText& text : kFailureTexts)
            if (text.failure == event.failure) return SafeFormat(LangTextOr(text.key, text.fallback), {name});
    }
    // A line that opened but never answered (or a failure without a reason of its own).
    return SafeFormat(LangTextOr(L"IDS_MSG_TARGET_SILENT", kSilentFallback), {name});
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// How a target the user typed is named back: an empty field as a pair of quotes.
std::wstring TypedName(const std::wstring& text)
{
    return text.find_first_not_of(L" \t") == std::wstring::npos ? std::wstring(L"\"\"") : text;
}

std::wstring ComboItemText(HWND combo, int index)
{
    LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (len == CB_ERR || len < 0) return std::wstring();
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got == CB_ERR || got < 0 ? 0 : static_cast<size_t>(got));
    return text;
}
} // namespace

CMainForm::CMainForm() : CFormView(IDD_MAINFORM) {}

CMainForm::~CMainForm()
{
    m_pPageUpdate.reset();
    m_pPageDef.reset();
    m_pTabCtrl.reset();
}

BOOL CMainForm::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CFormView::PreCreateWindow(cs)) return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // A plain class of its own (no class style, cursor, background or icon). The form's
    // window is the dialog of its template, so the class only completes the parameters.
    static const std::wstring plainClass = RegisterPlainWindowClass(0);
    cs.lpszClass = plainClass.empty() ? nullptr : plainClass.c_str();
    return TRUE;
}

BOOL CMainForm::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, HWND parent,
                       UINT id, CDocument* doc)
{
    if (!CFormView::Create(className, windowName, style, rect, parent, id, doc)) return FALSE;
    CTraceStep::Mark(L"CMainForm::Create form made");
    SetText(L"ZEFO+FORM");

    // A window shown on a monitor whose scale is not the system's is made for the monitor's.
    if (Dpi() != CDpi::ForSystem()) MakeBoldFontFor(Dpi());
    SetItemText(IDC_STATIC_VERSION, std::wstring(L"V") + TAVRO_VERSION_WIDE);
    SetItemFont(IDC_STATIC_VERSION, BoldFont(), true);

    m_link.Attach(m_hWnd);

    m_pTabCtrl = std::make_unique<CTabCtrl>();
    m_pTabCtrl->SetActiveLabelColour(kActiveTabColour);
    RECT empty{0, 0, 0, 0};
    if (m_pTabCtrl->Create(m_hWnd, IDC_TAB_MAIN, empty)) {
        m_pPageDef = std::make_unique<CTabPageDEF>();
        CTraceStep::Mark(L"CMainForm::Create tab control made, settings page's images loaded");
        m_pPageDef->SetHost(this);
        if (m_pPageDef->Create(IDD_PAGEDEF, *m_pTabCtrl)) {
            m_pPageDef->Enable(true);
            m_pTabCtrl->AddTab(*m_pPageDef, LoadResourceString(IDD_PAGEDEF));
        }
        CTraceStep::Mark(L"CMainForm::Create settings page made");
        m_pPageUpdate = std::make_unique<CTabPageUPDATE>();
        m_pPageUpdate->SetHost(this);
        if (m_pPageUpdate->Create(IDD_PAGEUPDATE, *m_pTabCtrl)) {
            m_pPageUpdate->Enable(true);
            m_pTabCtrl->AddTab(*m_pPageUpdate, LoadResourceString(IDD_PAGEUPDATE));
        }
    }

    CTraceStep::Mark(L"CMainForm::Create pages made");
    FillLanguageList();

    // The search alone: the present ports are listed when the list drops down, so that the
    // start does not wait for the device enumeration.
    SendMessageW(GetItem(IDC_COMBO_TARGET), CB_RESETCONTENT, 0, 0);
    ShowTargetList(0, std::wstring());

    // "/ip=<address>": list and select the address and press Connect once the loop runs.
    wchar_t address[kTargetOptionChars] = L"";
    GetCommandLineOption(address, kTargetOptionChars, L"ip=", L"");
    if (address[0] != L'\0') {
        m_targets.Add(address);
        ShowTargetList(m_targets.Find(address), address);
        PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CONNECT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetItem(IDC_BUTTON_CONNECT)));
    }
    return TRUE;
}

void CMainForm::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // Fitting the frame to the form makes the frame lay the form out again.
    ResizeParentToFit();

    if (m_pTabCtrl && m_pTabCtrl->m_hWnd) {
        RECT place{};
        if (HWND placeholder = GetItem(IDC_STATIC_TABPOS)) {
            GetWindowRect(placeholder, &place);
            MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        }
        m_pTabCtrl->MoveTo(place, true);
    }
    ApplyConnectionState();
}

void CMainForm::MakeBoldFontFor(UINT dpi)
{
    // The application made its bold font for the system's scale. Only the version label may
    // keep the one made here (when the form was made for another scale): the pages' layouts make
    // their own fonts from its description, the progress bar takes a copy.
    LOGFONTW bold{};
    CFont made;
    if (TheApp().m_fontBold.GetLogFont(bold) && CDpiLayout::MakeScaledFont(made, bold, CDpi::ForSystem(), dpi))
        m_fontBoldAtDpi = std::move(made);
}

void CMainForm::ApplyDpi(UINT dpi)
{
    if (!m_hWnd || dpi == 0 || dpi == Dpi()) return;
    // The version label keeps the font of the last scale until the layout gives it the new one.
    const CFont previous(std::move(m_fontBoldAtDpi));
    MakeBoldFontFor(dpi);
    if (m_pPageDef) m_pPageDef->ApplyDpi(dpi);
    if (m_pPageUpdate) m_pPageUpdate->ApplyDpi(dpi);
    // The form's controls (the tab control with them), then the frame fitted to the form.
    CFormView::ApplyDpi(dpi);
    if (m_pTabCtrl) m_pTabCtrl->LayoutPages();
}

LRESULT CMainForm::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    LinkEvent event;
    if (m_link.Handle(msg, wp, lp, Uploading(), event)) {
        OnLinkEvent(event);
        return 0;
    }

    if (msg == WM_DRAWITEM && m_pTabCtrl && m_pTabCtrl->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)))
        return TRUE;
    return CFormView::WindowProc(msg, wp, lp);
}

void CMainForm::OnLinkEvent(const LinkEvent& event)
{
    switch (event.kind) {
    case LinkEventKind::SearchTryEnded:
        // After an upgrade only the controller's own target is tried, and only for a while.
        if (m_bReconnecting && GetTickCount64() >= m_reconnectEnd) {
            m_link.EndSearch();
            g_ZEFOFunc.Close();
            EnableItem(IDC_COMBO_TARGET, true);
            EndReconnect(false);
            break;
        }
        m_link.ContinueSearch();
        break;
    case LinkEventKind::Lost:
        // A running upload notices the closed port itself, ends and then disconnects.
        if (!Uploading()) Disconnect();
        break;
    case LinkEventKind::Connected:
        ShowConnected(event);
        // The page's controls are enabled out of sight while the settings are on the line. The
        // tabs wait meanwhile: choosing a page would show the settings page before its settings.
        if (m_pTabCtrl && m_pTabCtrl->EnableIfDiffers(false)) m_pTabCtrl->InvalidateLabels();
        if (m_pPageDef && m_pPageDef->m_hWnd) m_pPageDef->PrepareConnection();
        break;
    case LinkEventKind::SettingsComplete:
        if (m_pPageUpdate) m_pPageUpdate->UpdateFirmwareInfo();
        ApplyConnectionState();
        EndReconnect(true);
        break;
    case LinkEventKind::SettingsBlock:
        if (m_pPageDef) m_pPageDef->RefreshSettings();
        break;
    case LinkEventKind::Status:
        if (m_pPageDef) m_pPageDef->RefreshStatus();
        break;
    case LinkEventKind::Reply:
        CSettingsBackup::OnReply(event.code); // a load of a settings file counts its acknowledgements
        break;
    case LinkEventKind::TargetFailed:
        OnTargetFailed(event);
        break;
    case LinkEventKind::UploadByte:
        if (m_pPageUpdate) PostMessageW(m_pPageUpdate->m_hWnd, FirmwareMessages::Get().atmegaRxData, 0, event.byte);
        break;
    default:
        break;
    }
}

void CMainForm::ShowConnected(const LinkEvent& event)
{
    const CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    const std::wstring name = comm != nullptr ? comm->m_target.Name() : L"COM" + std::to_wstring(event.port);
    if (comm != nullptr && comm->m_target.IsNetwork()) {
        SetStatus(SafeFormat(LangTextOr(L"IDS_MSG_CONNECT_TARGET", kConnectTargetFallback), {name}), kConnectColour);
        return;
    }
    // The port is named where the language file has the text for it ("%s"), so that the user
    // knows which adapter the controller is on; older files keep the plain message.
    if (!LangText(L"IDS_MSG_CONNECT_PORT").empty())
        SetStatus(LangFormat(L"IDS_MSG_CONNECT_PORT", {name}), kConnectColour);
    else
        SetStatus(LangText(L"IDS_MSG_CONNECT"), kConnectColour);
}

void CMainForm::OnTargetFailed(const LinkEvent& event)
{
    const CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    const std::wstring name = comm != nullptr ? comm->m_target.Name() : std::wstring();
    DebugTrace(L"CMainForm: %ls did not connect (reason %d, system error %lu%ls)\n", name.c_str(),
               static_cast<int>(event.failure), static_cast<unsigned long>(event.failureCode),
               event.silent ? L", no answer" : L"");
    // Its line is closed already: the window goes on answering at once.
    g_ZEFOFunc.CloseEndedTry();
    EnableItem(IDC_COMBO_TARGET, true);
    SetStatus(TargetFailureText(event, name), 0);
    if (m_pPageUpdate) m_pPageUpdate->ShowConnectionState();
}

bool CMainForm::Uploading() const
{
    return m_pPageUpdate && m_pPageUpdate->m_bUploading;
}

HFONT CMainForm::BoldFont() const
{
    return m_fontBoldAtDpi.Get() ? m_fontBoldAtDpi.Get() : TheApp().m_fontBold.Get();
}

std::wstring CMainForm::ProgramFolder() const
{
    return TheApp().m_strModuleFolder;
}

void CMainForm::EnableForm(bool enable)
{
    EnableWindow(m_hWnd, enable ? TRUE : FALSE);
}

void CMainForm::PressConnectButton()
{
    SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CONNECT, BN_CLICKED), 0);
}

void CMainForm::DropPendingWrites()
{
    if (m_pPageDef) m_pPageDef->DropPendingEdits();
}

void CMainForm::ShowStatus(const std::wstring& text)
{
    SetStatus(text, 0);
}

void CMainForm::ReconnectAfterUpgrade(const std::wstring& target)
{
    LinkTarget read;
    if (ParseLinkTarget(target, read) != TargetParse::Ok || read.kind == TargetKind::Search) return;
    m_reconnectTarget = read;
    m_bReconnecting = true;
    EnableForm(false);
    SetTimer(IDT_UPGRADE_RESTART, CFirmwareUpload::kRestartQuietMs);
}

void CMainForm::EndReconnect(bool back)
{
    if (!m_bReconnecting) return;
    m_bReconnecting = false;
    KillTimer(IDT_UPGRADE_RESTART);
    EnableForm(true);
    if (m_pPageUpdate) m_pPageUpdate->ShowConnectionState();
    if (m_pPageUpdate) m_pPageUpdate->OnUpgradeReconnectEnded(back);
}

bool CMainForm::UploadActive() const
{
    return m_pPageUpdate && m_pPageUpdate->UploadActive();
}

bool CMainForm::OnNotify(const NMHDR& header, LRESULT&)
{
    // The tab control's choice shows its page; the message's result does not matter.
    if (m_pTabCtrl && header.hwndFrom == m_pTabCtrl->m_hWnd && header.code == TCN_SELCHANGE) m_pTabCtrl->OnSelChange();
    return false;
}

bool CMainForm::OnCommand(int id, int code, HWND)
{
    if (id == IDC_BUTTON_CONNECT && code == BN_CLICKED) {
        OnConnectClicked();
        return true;
    }
    if (id == IDC_BUTTON_FACTORYRESET && code == BN_CLICKED) {
        OnFactoryResetClicked();
        return true;
    }
    if (id == IDC_COMBO_TARGET && code == CBN_DROPDOWN) {
        RefreshTargetList();
        return true;
    }
    if (id == IDC_COMBO_LANGUAGE && code == CBN_SELCHANGE) {
        OnLanguageSelChange();
        return true;
    }
    return false;
}

void CMainForm::ApplyConnectionState()
{
    // Only what differs is changed, and the settings page is drawn once at the end: under Wine
    // each change of a control costs the window's thread requests to the server, and a shown
    // button or static control paints itself at once.
    const bool enabled = g_ZEFOFunc.HasIdentity();
    CTraceStep step(enabled ? L"CMainForm::ApplyConnectionState connected=1"
                            : L"CMainForm::ApplyConnectionState connected=0",
                    CTraceStep::kWithStart);
    step.Part(L"settings page");
    // The page before the tab control shows it: a page filled while the firmware tab is
    // selected is drawn once, when it is shown.
    if (m_pPageDef && m_pPageDef->m_hWnd) m_pPageDef->ShowConnection(enabled);
    step.Part(L"tab control, factory reset, menu");
    if (m_pTabCtrl) {
        // The pages can be chosen without a connection: the firmware page offers the recovery
        // of a controller that answers no search. Their own controls follow the connection.
        if (m_pTabCtrl->EnableIfDiffers(true)) m_pTabCtrl->InvalidateLabels();
        m_pTabCtrl->SetActiveTab(0);
    }
    if (m_pPageUpdate && m_pPageUpdate->m_hWnd) m_pPageUpdate->ShowConnectionState();
    {
        // A button paints itself at once when enabled; this way it is drawn with the rest.
        CRedrawSuspension drawing(GetItem(IDC_BUTTON_FACTORYRESET));
        EnableItemIfDiffers(IDC_BUTTON_FACTORYRESET, enabled);
    }
    m_bPagesEnabled = enabled;
    UpdateSettingsBackupMenu();
    step.Part(L"status line");
    SetStatus(std::wstring(), 0);
}

bool CMainForm::IsSettingsBackupAllowed() const
{
    return m_bPagesEnabled && g_ZEFOFunc.m_bConnected && g_ZEFOFunc.HasIdentity() && !UploadActive();
}

void CMainForm::UpdateSettingsBackupMenu()
{
    CSettingsBackup::UpdateSystemMenu(GetAncestor(m_hWnd, GA_ROOT), IsSettingsBackupAllowed());
}

void CMainForm::OnSaveSettingsToFile()
{
    const std::wstring status =
        CSettingsBackup::Save(GetAncestor(m_hWnd, GA_ROOT), [this] { return IsSettingsBackupAllowed(); });
    if (!status.empty() && IsSettingsBackupAllowed()) SetStatus(status, kConnectColour);
}

void CMainForm::OnLoadSettingsFromFile()
{
    bool written = false;
    CSettingsBackup::Load(
        GetAncestor(m_hWnd, GA_ROOT), [this] { return IsSettingsBackupAllowed(); },
        [this](const std::wstring& status) { SetStatus(status, IsSettingsBackupAllowed() ? kConnectColour : 0); },
        written);
    // The page shows the values now in the command layer's copy, as after its own changes.
    if (written && m_pPageDef && IsSettingsBackupAllowed()) m_pPageDef->RefreshSettings();
}

void CMainForm::SetStatus(const std::wstring& text, COLORREF colour)
{
    m_clrStatus = colour;
    KillTimer(IDT_STATUS_CLEAR);
    SetItemText(IDC_STATIC_STATUS, text);
}

void CMainForm::StartSearch()
{
    if (m_link.StartSearch()) SetStatus(LangText(L"IDS_MSG_SEARCH"), 0);
    if (m_pPageUpdate) m_pPageUpdate->ShowConnectionState();
}

void CMainForm::Disconnect()
{
    // A factory reset's disconnect is done with the link it was meant for.
    KillTimer(IDT_FACTORYRESET_DISCONNECT);
    EnableItem(IDC_COMBO_TARGET, true);
    g_ZEFOFunc.Close();
    ApplyConnectionState();
    SetStatus(LangText(L"IDS_MSG_DISCONNECT"), 0);
    SetTimer(IDT_STATUS_CLEAR, kStatusClearMs);
    // The controller found again after an upgrade lost its link before its settings came.
    EndReconnect(false);
}

void CMainForm::OnConnectClicked()
{
    if (g_ZEFOFunc.m_bConnected) {
        Disconnect();
        return;
    }
    if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) {
        // Searching: cancel it, with the search's retry timer.
        if (comm->m_bScanning) {
            EnableItem(IDC_COMBO_TARGET, true);
            m_link.EndSearch();
            g_ZEFOFunc.Close();
            if (m_pPageUpdate) m_pPageUpdate->ShowConnectionState();
        }
        SetStatus(std::wstring(), 0);
        // The port looked on after an upgrade is gone (its adapter was unplugged).
        EndReconnect(false);
        return;
    }

    // Idle: the target decides.
    ConnectToTarget(GetItemText(IDC_COMBO_TARGET));
}

void CMainForm::ConnectToTarget(const std::wstring& text)
{
    g_ZEFOFunc.m_hNotifyWnd = m_hWnd;
    LinkTarget target;
    switch (ParseLinkTarget(text, target)) {
    case TargetParse::NeedsPortNumber:
        // Nothing is opened: a serial server listens on a port of its own, never a default one.
        SetStatus(SafeFormat(LangTextOr(L"IDS_MSG_TARGET_NEEDS_PORT", kNeedsPortFallback), {TypedName(text)}), 0);
        return;
    case TargetParse::Invalid:
        SetStatus(SafeFormat(LangTextOr(L"IDS_MSG_TARGET_INVALID", kInvalidTargetFallback), {TypedName(text)}), 0);
        return;
    case TargetParse::Ok:
        break;
    }
    if (target.kind == TargetKind::Search) {
        m_link.CreatePort();
        StartSearch();
        // Disabled once the first try's request is on its way: the list repaints itself at once.
        EnableItem(IDC_COMBO_TARGET, false);
        return;
    }
    // A network target typed in is offered again the next time, as typed.
    if (target.IsNetwork() && m_targets.Add(text)) ShowTargetList(-1, text);
    // One try on the target, no other port touched; it counts as a search while it runs, so
    // Connect pressed meanwhile cancels it.
    m_link.CreatePort();
    if (!m_link.StartTarget(target)) return;
    SetStatus(SafeFormat(LangTextOr(L"IDS_MSG_CONNECTING", kConnectingFallback), {target.Name()}), 0);
    EnableItem(IDC_COMBO_TARGET, false);
    if (m_pPageUpdate) m_pPageUpdate->ShowConnectionState();
}

void CMainForm::RefreshTargetList()
{
    if (GetItem(IDC_COMBO_TARGET) == nullptr) return;
    std::vector<ComPortDevice> ports;
    EnumerateComPortDevices(ports); // without the enumeration no port is listed; all can be typed
    const std::wstring shown = GetItemText(IDC_COMBO_TARGET);
    const int select = m_targets.Refresh(ports, LangTextOr(L"IDS_TARGET_BLUETOOTH", kBluetoothFallback), shown);
    ShowTargetList(select, shown);
}

void CMainForm::ShowTargetList(int select, const std::wstring& shown)
{
    HWND combo = GetItem(IDC_COMBO_TARGET);
    if (combo == nullptr) return;
    const std::vector<std::wstring>& entries = m_targets.Entries();
    bool same = static_cast<size_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) == entries.size();
    for (size_t i = 0; same && i < entries.size(); ++i) same = ComboItemText(combo, static_cast<int>(i)) == entries[i];
    if (!same) {
        // Emptying the list empties its edit field too: the text is put back below.
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const std::wstring& entry : entries)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    if (select >= 0) {
        if (SendMessageW(combo, CB_GETCURSEL, 0, 0) != select) SendMessageW(combo, CB_SETCURSEL, select, 0);
    } else if (!same) {
        SetWindowTextW(combo, shown.c_str());
    }
}

void CMainForm::OnFactoryResetClicked()
{
    std::wstring text = LangTextBody(L"IDS_MSG_FACTORYRESET");
    std::wstring caption = LangTextCaption(L"IDS_MSG_FACTORYRESET");
    if (MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    g_ZEFOFunc.FactoryReset();
    SetTimer(IDT_FACTORYRESET_DISCONNECT, kFactoryResetDisconnectMs);
}

void CMainForm::OnTimer(UINT_PTR id)
{
    switch (id) {
    case IDT_STATUS_CLEAR:
        KillTimer(id);
        SetStatus(std::wstring(), 0);
        break;
    case IDT_UPGRADE_RESTART: {
        KillTimer(id);
        // The controller has had its quiet line to restart: it is asked for on its target only.
        if (!m_bReconnecting) break;
        m_link.CreatePort();
        m_reconnectEnd = GetTickCount64() + ULONGLONG(CFirmwareUpload::kComeBackSeconds) * 1000;
        m_link.StartRetrying(m_reconnectTarget);
        EnableItem(IDC_COMBO_TARGET, false);
        break;
    }
    case IDT_FACTORYRESET_DISCONNECT:
        KillTimer(id);
        // A controller busy resetting itself may leave the reset unacknowledged; then the lost
        // link has disconnected already. Either way the form ends idle: nothing searches here.
        if (g_ZEFOFunc.m_bConnected) Disconnect();
        break;
    default:
        break;
    }
}

HBRUSH CMainForm::OnCtlColor(HDC dc, HWND ctl, UINT kind)
{
    HBRUSH brush =
        reinterpret_cast<HBRUSH>(DefaultProc(kind, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
    if (ctl && GetDlgCtrlID(ctl) == IDC_STATIC_STATUS) SetTextColor(dc, m_clrStatus);
    return brush;
}

void CMainForm::FillLanguageList()
{
    HWND list = GetItem(IDC_COMBO_LANGUAGE);
    if (!list) return;
    std::wstring pattern = LanguageSearchPattern(TheApp().m_strModuleFolder);
    CTraceStep::Mark(L"CMainForm::FillLanguageList begins");
    std::wstring stored = LoadLanguageSetting();
    CTraceStep::Mark(L"CMainForm::FillLanguageList language setting read");
    std::wstring chosen;
    bool found = false;
    WIN32_FIND_DATAW data{};
    CScopedFindHandle search(FindFirstFileW(pattern.c_str(), &data));
    if (search.IsValid()) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::wstring name = LanguageNameFromFileName(data.cFileName);
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            if (!found && EqualsIgnoringCase(name, stored)) {
                chosen = name;
                found = true;
            }
        } while (FindNextFileW(search, &data));
    }
    if (!found) return;
    // The list sorts its entries, so the remembered one is looked up by its text.
    LRESULT index =
        SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(chosen.c_str()));
    if (index == CB_ERR) return;
    SendMessageW(list, CB_SETCURSEL, index, 0);
    OnLanguageSelChange();
}

void CMainForm::OnLanguageSelChange()
{
    HWND list = GetItem(IDC_COMBO_LANGUAGE);
    LRESULT index = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (index == CB_ERR) return;
    std::wstring name = ComboItemText(list, static_cast<int>(index));
    g_strLangFile = LanguageFilePath(TheApp().m_strModuleFolder, name);
    SaveLanguageSetting(name);
    CTraceStep::Mark(L"CMainForm::OnLanguageSelChange language setting stored");
    ApplyLanguageTexts();
    CTraceStep::Mark(L"CMainForm::OnLanguageSelChange language texts applied");
}

void CMainForm::ApplyLanguageTexts()
{
    SetItemText(IDC_BUTTON_FACTORYRESET, LangText(L"IDC_BUTTON_FACTORYRESET"));
    SetItemText(IDC_BUTTON_CONNECT, LangText(L"IDC_BUTTON_CONNECT"));
    if (m_pTabCtrl) {
        m_pTabCtrl->SetTabLabel(0, LangText(L"IDD_PAGEDEF"));
        m_pTabCtrl->SetTabLabel(1, LangText(L"IDD_PAGEUPDATE"));
    }
    if (m_pPageDef) m_pPageDef->ApplyLanguage();
    if (m_pPageUpdate) m_pPageUpdate->ApplyLanguage();
    UpdateSettingsBackupMenu();
    CSupportLog::UpdateSystemMenu(GetAncestor(m_hWnd, GA_ROOT));
}

// ---- What the frame asks of the form (IFrameClient) ----

void CMainForm::OnSystemMenuOpening()
{
    // The system menu: its settings commands as the connection is now, the support log's as
    // the log is.
    UpdateSettingsBackupMenu();
    CSupportLog::UpdateSystemMenu(GetAncestor(m_hWnd, GA_ROOT));
}

bool CMainForm::OnSystemCommand(UINT command)
{
    if (command == IDM_SUPPORT_LOG_START) {
        CSupportLog::OnStartCommand(GetAncestor(m_hWnd, GA_ROOT));
        return true;
    }
    if (command == IDM_SUPPORT_LOG_FOLDER) {
        CSupportLog::OnOpenFolderCommand(GetAncestor(m_hWnd, GA_ROOT));
        return true;
    }
    if (command != IDM_SETTINGS_SAVE && command != IDM_SETTINGS_LOAD) return false;
    // A greyed command is never chosen from the menu; one that arrives anyway is not carried
    // out while the backup is not offered.
    if (IsSettingsBackupAllowed()) {
        if (command == IDM_SETTINGS_SAVE)
            OnSaveSettingsToFile();
        else
            OnLoadSettingsFromFile();
    }
    return true;
}

bool CMainForm::MayClose() const
{
    // Ending the program mid-upload would leave the controller in its boot loader: refused
    // until the upload has ended (it always ends, at the latest by its silence watch).
    return !UploadActive();
}

void CMainForm::OnDeviceChange()
{
    // The device of the port in use (or being tried) is gone: end the search or connection.
    if (UsedPortIsGone()) OnConnectClicked();
    RefreshTargetList();
}

bool CMainForm::UsedPortIsGone()
{
    const CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    // A connection to a serial server has no device here that could disappear.
    if (!comm || comm->m_nPort <= 0 || comm->m_target.IsNetwork()) return false;
    // Every present port, Bluetooth ports too (the search leaves them out, a named target may
    // be one); without the enumeration nothing is known to be gone.
    std::vector<int> ports;
    if (EnumerateComPorts(ports) < 0) return false;
    return std::find(ports.begin(), ports.end(), comm->m_nPort) == ports.end();
}
