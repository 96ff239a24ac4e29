#include "settings/TabPageDEF.h"

#include <commctrl.h>
#include <iterator>

#include "text/LangText.h"
#include "protocol/DebugTrace.h"
#include "protocol/TraceStep.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageDefIds.h"
#include "settings/MacText.h"
#include "settings/SettingsPageRules.h"
#include "ui/Dpi.h"

namespace {
constexpr UINT kEditWriteDelayMs = 500; // one write this long after the last change
// Each tick shows the other image, so a full on and off cycle takes 1000 ms.
constexpr UINT kRunBlinkMs = 500;
constexpr COLORREF kHeaderColour = RGB(0, 49, 150);

constexpr int kChannels = ControllerSettings::kChannels;
constexpr int kMacBytes = 6;

const int kDcSection[] = {IDC_FRAME_DC, IDC_STATIC_DC, IDC_RADIO_DC0, IDC_RADIO_DC1, IDC_RADIO_DC2};
const int kNetworkSection[] = {
    IDC_FRAME_NETWORK, IDC_STATIC_IPADDR,  IDC_STATIC_GATEWAY, IDC_STATIC_SUBNET, IDC_STATIC_MAC,
    IDC_IPADDR_IP,     IDC_IPADDR_GATEWAY, IDC_IPADDR_SUBNET,  IDC_EDIT_MAC1,     IDC_EDIT_MAC2,
    IDC_EDIT_MAC3,     IDC_EDIT_MAC4,      IDC_EDIT_MAC5,      IDC_EDIT_MAC6,     IDC_BUTTON_NET_APPLY,
};
// The index is the DC output value the button stands for. OnClicked derives the same value from
// the id, so the three ids must stay consecutive and in this order.
const int kDcRadios[] = {IDC_RADIO_DC0, IDC_RADIO_DC1, IDC_RADIO_DC2};

struct LanguageEntry {
    int id;
    const wchar_t* key;
};
// The labels of the settings come from the settings table (ApplyLanguage).
const LanguageEntry kLanguageTable[] = {
    {IDC_PAGEDEF_HEADER, L"IDC_PAGEDEF_HEADER"},
    {IDC_STATIC_RUNSW_PUSHTIME_SEC, L"IDC_STATIC_RUNSW_PUSHTIME_SEC"},
    {IDC_STATIC_CH1, L"IDC_STATIC_CH1"},
    {IDC_STATIC_CH2, L"IDC_STATIC_CH2"},
    {IDC_STATIC_CH3, L"IDC_STATIC_CH3"},
    {IDC_STATIC_CH4, L"IDC_STATIC_CH4"},
    {IDC_STATIC_CH5, L"IDC_STATIC_CH5"},
    {IDC_STATIC_CH6, L"IDC_STATIC_CH6"},
    {IDC_STATIC_CH7, L"IDC_STATIC_CH7"},
    {IDC_STATIC_CH8, L"IDC_STATIC_CH8"},
    {IDC_STATIC_BYPASS, L"IDC_STATIC_BYPASS"},
    {IDC_STATIC_RUN, L"IDC_STATIC_RUN"},
    {IDC_STATIC_CH_LAMP, L"IDC_STATIC_CH_LAMP"},
    {IDC_STATIC_CH_SWITCH, L"IDC_STATIC_CH_SWITCH"},
    // Every switching button carries the same mark, so they share one key.
    {IDC_BUTTON_CH1_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH2_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH3_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH4_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH5_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH6_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH7_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_CH8_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_BYPASS_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_BUTTON_RUN_ONOFF, L"IDC_BUTTON_CH1_ONOFF"},
    {IDC_RADIO_DC0, L"IDC_RADIO_DC0"},
    {IDC_RADIO_DC1, L"IDC_RADIO_DC1"},
    {IDC_RADIO_DC2, L"IDC_RADIO_DC2"},
    {IDC_BUTTON_NET_APPLY, L"IDC_BUTTON_NET_APPLY"},
};

// The area's enumerator is its bit position, so a set of areas travels as one unsigned.
constexpr unsigned AreaBit(SettingsArea area)
{
    return 1u << area;
}
// Sets one low bit per area; a count of 4 would give 0x0F.
constexpr unsigned kAllAreas = (1u << kSettingsAreaCount) - 1;

bool IsNumberEdit(int id)
{
    NumberEdit edit;
    return FindNumberEdit(id, edit);
}
} // namespace

// The starting value equals neither 0 nor 1, so the first ShowLamps always counts as a change and
// sets the timer to match the status.
int CTabPageDEF::s_nBlinkState = -1;
// Starting a blink does not reset this count, so a new blink may begin with either image.
unsigned CTabPageDEF::s_nBlinkTick = 0;

// The bitmaps are loaded with the object, not with the window, because OnInitDialog already draws
// the lamps through RefreshStatus.
CTabPageDEF::CTabPageDEF() : CDialogPage(IDD_PAGEDEF)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    m_bmpLampOff.LoadFromResource(module, IDB_LAMP_OFF);
    m_bmpLampOn.LoadFromResource(module, IDB_LAMP_ON);
    m_bmpLampBypass.LoadFromResource(module, IDB_LAMP_BYPASS);
}

CTabPageDEF::~CTabPageDEF()
{
    // The lamps show the page's bitmaps without owning them: the window goes before the
    // bitmaps do.
    Destroy();
}

BOOL CTabPageDEF::Create(UINT templateId, HWND parent)
{
    // A dialog whose template names a class that is not registered is not created at all.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS | ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    return CDialogPage::Create(templateId, parent);
}

BOOL CTabPageDEF::OnInitDialog()
{
    CDialogPage::OnInitDialog();
    CTraceStep::Mark(L"CTabPageDEF::OnInitDialog controls made");
    SetItemFont(IDC_PAGEDEF_HEADER, HostBoldFont(), true);
    if (Dpi() != CDpi::kDefault) LoadLamps(Dpi());

    // Each number edit's spin follows it (id + 1) and takes its setting's range.
    for (const NumberEditControl& n : NumberEdits()) {
        const SettingRow& row = SettingRowOf(n.edit.field);
        SetSpinRange(n.editId + 1, row.low, row.high);
    }

    RefreshSettings();
    RefreshStatus();
    return TRUE;
}

void CTabPageDEF::ShowConnection(bool connected)
{
    CTraceStep step(L"CTabPageDEF::ShowConnection");
    step.Part(L"suspending the drawing");
    // Drawing is still suspended when PrepareConnection came first.
    if (!m_connectDrawing) m_connectDrawing.emplace(m_hWnd);
    step.Part(L"settings");
    ShowSettings(kAllAreas);
    step.Part(L"lamps");
    ShowLamps();
    step.Part(L"enabling");
    EnableControls(connected);
    step.Part(L"redraw");
    m_connectDrawing.reset();
}

void CTabPageDEF::PrepareConnection()
{
    CTraceStep step(L"CTabPageDEF::PrepareConnection");
    if (!m_connectDrawing) m_connectDrawing.emplace(m_hWnd);
    EnableControls(true);
}

void CTabPageDEF::EnableControls(bool connected)
{
    for (HWND child : CachedItems()) EnableIfDiffers(child, connected && IsEnabledWhenConnected(GetDlgCtrlID(child)));
}

// Sorts the id into manual-control box, delay edit or spin, and everything else. Only the first
// two depend on the status, and the delays also on the channel's mode in the settings; the rest
// are usable whenever there is a connection.
bool CTabPageDEF::IsEnabledWhenConnected(int id) const
{
    const ControllerStatus& status = g_ZEFOFunc.m_status;
    // An id below the first box gives a negative number, so the one range test rejects ids on both
    // sides.
    const int box = id - IDC_CHECK_CH1_UNCONTROL;
    if (box >= 0 && box < kChannels) return IsManualControlOffered(g_ZEFOFunc.Identity(), status, box);
    const int delay = DelayChannelOfControl(id);
    if (delay >= 0)
        return AreChannelDelaysEditable(status.IsChannelEditLocked(delay), g_ZEFOFunc.m_settings.ChannelMode(delay));
    return true;
}

void CTabPageDEF::RefreshSettings()
{
    ShowSettings(kAllAreas);
    const bool present = g_ZEFOFunc.Identity().HasModel();
    for (int k = 0; k < kChannels; ++k) EnableChannelDelays(IDC_CHECK_CH1_UNCONTROL + k, present ? 0 : 1);
}

void CTabPageDEF::ShowSettings(unsigned areas)
{
    m_bReady = 0;
    const ControllerSettings& settings = g_ZEFOFunc.m_settings;
    const ControllerIdentity& identity = g_ZEFOFunc.Identity();
    const bool present = identity.HasModel();
    const bool trace = DebugTrace(nullptr) != 0;
    auto has = [areas](SettingsArea area) { return (areas & AreaBit(area)) != 0; };

    // Without an identity the name is empty, so both sections hide unless tracing is on.
    const bool dc = ShowsDcOutputSection(identity, trace);
    for (int id : kDcSection) ShowItemIfDiffers(id, dc);
    const bool network = ShowsNetworkSection(identity, trace);
    for (int id : kNetworkSection) ShowItemIfDiffers(id, network);

    for (const NumberEditControl& n : NumberEdits())
        if (has(n.area))
            SetSpinFromRecord(n.editId + 1,
                              present ? SettingValue(settings, SettingRowOf(n.edit.field), n.edit.channel) : 0);
    if (has(kSettingsGeneral)) {
        for (int mode = 0; mode < 3; ++mode)
            CheckRadioItemIfDiffers(kDcRadios[mode], present && settings.DcOutput() == mode);
    }
    if (has(kSettingsOptions)) CheckItemIfDiffers(IDC_CHECK_CHSW_LOCK, present && settings.IsChannelSwitchLock());
    if (has(kSettingsChannels)) {
        for (int k = 0; k < kChannels; ++k)
            CheckItemIfDiffers(IDC_CHECK_CH1_UNCONTROL + k, present && settings.IsChannelManual(k));
    }
    if (has(kSettingsNetwork)) {
        ShowIpAddress(IDC_IPADDR_IP, settings.IpAddress(), present);
        ShowIpAddress(IDC_IPADDR_GATEWAY, settings.Gateway(), present);
        ShowIpAddress(IDC_IPADDR_SUBNET, settings.SubnetMask(), present);
        for (int k = 0; k < kMacBytes; ++k)
            SetItemTextIfDiffers(IDC_EDIT_MAC1 + k,
                                 present ? MacTextFromByte(settings.MacAddress()[k]) : std::wstring());
    }
    m_bReady = 1;
}

void CTabPageDEF::RefreshStatus()
{
    ShowLamps();
    const ControllerIdentity& identity = g_ZEFOFunc.Identity();
    const ControllerStatus& status = g_ZEFOFunc.m_status;
    for (int k = 0; k < kChannels; ++k) {
        EnableItemIfDiffers(IDC_CHECK_CH1_UNCONTROL + k, IsManualControlOffered(identity, status, k));
        EnableChannelDelays(IDC_CHECK_CH1_UNCONTROL + k, status.IsChannelEditLocked(k) ? 1 : 0);
    }
}

void CTabPageDEF::ShowLamps()
{
    const ControllerStatus& status = g_ZEFOFunc.m_status;
    for (int k = 0; k < kChannels; ++k)
        SetLamp(IDC_LAMP_CH1 + k, status.IsChannelLampOn(k) ? m_bmpLampOn : m_bmpLampOff);
    SetLamp(IDC_LAMP_BYPASS, status.IsBypassOn() ? m_bmpLampBypass : m_bmpLampOff);
    // While the RUN lamp blinks, the blink timer draws it.
    if (!status.IsRunLampBlinking()) SetLamp(IDC_LAMP_RUN, status.IsRunOn() ? m_bmpLampOn : m_bmpLampOff);

    // Only a change of the blink bit starts or stops the timer, so statuses arriving while
    // the lamp blinks do not restart its phase.
    const int blink = status.IsRunLampBlinking() ? 1 : 0;
    if (blink != s_nBlinkState) {
        s_nBlinkState = blink;
        if (blink) {
            // The first tick comes 500 ms later; until then the lamp keeps the image it had.
            SetTimer(IDT_RUN_BLINK, kRunBlinkMs);
        } else {
            KillTimer(IDT_RUN_BLINK);
            // The last tick may have left either image, so the lamp is set from the status once
            // the timer is gone.
            SetLamp(IDC_LAMP_RUN, status.IsRunOn() ? m_bmpLampOn : m_bmpLampOff);
        }
    }
}

// Takes the id of the channel's manual-control box and ignores ids outside the eight. The mode is
// read from the settings record, so a caller that changes the mode must store it there first.
void CTabPageDEF::EnableChannelDelays(int checkId, int lock)
{
    const int k = checkId - IDC_CHECK_CH1_UNCONTROL;
    if (k < 0 || k >= kChannels) return;
    const bool on = AreChannelDelaysEditable(lock != 0, g_ZEFOFunc.m_settings.ChannelMode(k));
    EnableItemIfDiffers(IDC_EDIT_CH1_ONDELAY + 2 * k, on);
    EnableItemIfDiffers(IDC_EDIT_CH1_OFFDELAY + 2 * k, on);
    EnableItemIfDiffers(IDC_SPIN_CH1_ONDELAY + 2 * k, on);
    EnableItemIfDiffers(IDC_SPIN_CH1_OFFDELAY + 2 * k, on);
}

void CTabPageDEF::ApplyLanguage()
{
    for (const LanguageEntry& entry : kLanguageTable) SetItemText(entry.id, LangText(entry.key));
    for (const SettingRow& row : kSettingsTable) SetItemText(row.label, LangText(row.textKey));
}

bool CTabPageDEF::OnCommand(int id, int code, HWND)
{
    if (code == EN_UPDATE && IsNumberEdit(id)) {
        // Every change restarts the edit's timer: a run of spin clicks gives one write.
        if (m_bReady) {
            KillTimer(static_cast<UINT_PTR>(id));
            SetTimer(static_cast<UINT_PTR>(id), kEditWriteDelayMs);
        }
    } else if (code == BN_CLICKED) {
        OnClicked(id);
    }
    // The dialog manager's own handling follows as before.
    return false;
}

void CTabPageDEF::OnTimer(UINT_PTR id)
{
    if (id == IDT_RUN_BLINK) {
        // The count before the increment decides: 0 shows the lamp off, 1 on. Unsigned wrap-around
        // keeps odd and even alternating.
        const unsigned taken = s_nBlinkTick++;
        SetLamp(IDC_LAMP_RUN, IsBlinkTickOn(taken) ? m_bmpLampOn : m_bmpLampOff);
        return;
    }
    // The bound is tested before the cast, since a wider timer id cut down to int could otherwise
    // match an edit.
    if (id <= 0x7FFFFFFF && IsNumberEdit(static_cast<int>(id))) OnEditTimer(static_cast<int>(id));
}

HBRUSH CTabPageDEF::OnCtlColor(HDC dc, HWND ctl, UINT kind)
{
    if (kind != WM_CTLCOLORSTATIC || !ctl || ctl != GetItem(IDC_PAGEDEF_HEADER)) return nullptr;
    // The default handling sets the colours and picks the brush; the header then gets its
    // own text colour on the dialog's background.
    auto brush =
        reinterpret_cast<HBRUSH>(DefaultProc(kind, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
    SetTextColor(dc, kHeaderColour);
    SetBkMode(dc, TRANSPARENT);
    // The text is drawn with a transparent background, so this brush is what shows behind it; the
    // system's dialog face colour stands in if the default handling gives none.
    return brush ? brush : GetSysColorBrush(COLOR_3DFACE);
}

// Settings go into the record first, and then the matching write is requested. The range tests
// depend on consecutive ids for the eight channel buttons, the eight manual-control boxes and the
// three DC radios.
void CTabPageDEF::OnClicked(int id)
{
    ControllerSettings& settings = g_ZEFOFunc.m_settings;
    if (id == IDC_CHECK_CHSW_LOCK) {
        settings.SetChannelSwitchLock(IsItemChecked(IDC_CHECK_CHSW_LOCK));
        g_ZEFOFunc.WriteOptionFlags();
    } else if (id >= IDC_BUTTON_CH1_ONOFF && id < IDC_BUTTON_CH1_ONOFF + kChannels) {
        OnChannelButton(id - IDC_BUTTON_CH1_ONOFF);
    } else if (id == IDC_BUTTON_BYPASS_ONOFF) {
        // The bypass and RUN requests are worked out from the last known status, not from the lamp
        // images. The lamps are not touched here; ShowLamps redraws them from the status.
        g_ZEFOFunc.SetBypass(BypassButtonTurnsOn(g_ZEFOFunc.m_status) ? 1 : 0);
    } else if (id == IDC_BUTTON_RUN_ONOFF) {
        g_ZEFOFunc.SetRun(RunButtonArgument(g_ZEFOFunc.m_status));
    } else if (id >= IDC_CHECK_CH1_UNCONTROL && id < IDC_CHECK_CH1_UNCONTROL + kChannels) {
        OnManualControl(id - IDC_CHECK_CH1_UNCONTROL);
    } else if (id >= IDC_RADIO_DC0 && id <= IDC_RADIO_DC2) {
        settings.SetDcOutput(static_cast<uint8_t>(id - IDC_RADIO_DC0));
        g_ZEFOFunc.WriteDcOutputMode();
    } else if (id == IDC_BUTTON_NET_APPLY) {
        ApplyNetwork();
    }
}

void CTabPageDEF::OnChannelButton(int channel)
{
    const ChannelSwitch s = ChannelButtonSwitch(channel, g_ZEFOFunc.m_status);
    if (s.send) g_ZEFOFunc.SetChannels(s.mask, s.value);
}

// The record must hold the new mode before the last step, because EnableChannelDelays reads it
// from there. Clearing the box therefore makes the delays editable again by the same path.
void CTabPageDEF::OnManualControl(int channel)
{
    const int box = IDC_CHECK_CH1_UNCONTROL + channel;
    g_ZEFOFunc.m_settings.SetChannelManual(channel, IsItemChecked(box));
    g_ZEFOFunc.WriteChannelMode(channel);
    // Manual control takes the channel out of the sequence: its delays go at once.
    EnableChannelDelays(box, 0);
}

// Runs once an edit has been left unchanged for the full delay, and sends only that edit's one
// byte.
void CTabPageDEF::OnEditTimer(int editId)
{
    // A window timer repeats until it is killed, so without this the same byte would be written
    // every 500 ms.
    KillTimer(static_cast<UINT_PTR>(editId));
    // The spin, not the edit's text, gives the value: its range bounds what is written.
    const int position = SpinPosition(editId + 1);
    SettingsArea area = kSettingsGeneral;
    const uint8_t* field = StoreNumberEdit(g_ZEFOFunc.m_settings, editId, static_cast<uint8_t>(position & 0xFF), area);
    // The byte is sent from its place in the settings record, so what goes out is what the record
    // holds. Null means the id was no number edit, and nothing is sent.
    if (field) g_ZEFOFunc.WriteSettings(area, 1, field);
}

void CTabPageDEF::DropPendingEdits()
{
    bool dropped = false;
    for (HWND child : CachedItems()) {
        const int id = GetDlgCtrlID(child);
        if (IsNumberEdit(id) && KillTimer(static_cast<UINT_PTR>(id))) dropped = true;
    }
    // Only the areas of the number edits; the rest of the page shows the record already.
    unsigned areas = 0;
    for (const NumberEditControl& n : NumberEdits()) areas |= AreaBit(n.area);
    if (dropped) ShowSettings(areas);
}

// Typing in the address and MAC fields has no effect on the record until this runs. It then takes
// all four settings from the controls and requests a single write.
void CTabPageDEF::ApplyNetwork()
{
    ControllerSettings& settings = g_ZEFOFunc.m_settings;
    uint8_t octets[4];
    ReadIpAddress(IDC_IPADDR_IP, octets);
    settings.SetIpAddress(octets);
    ReadIpAddress(IDC_IPADDR_SUBNET, octets);
    settings.SetSubnetMask(octets);
    ReadIpAddress(IDC_IPADDR_GATEWAY, octets);
    settings.SetGateway(octets);

    uint8_t mac[kMacBytes];
    // Each box supplies one byte: "3F" gives 0x3F, "a" gives 0x0A, and an empty box gives 0.
    for (int k = 0; k < kMacBytes; ++k) mac[k] = MacByteFromText(GetItemText(IDC_EDIT_MAC1 + k));
    settings.SetMacAddress(mac);

    // The whole area goes, with the bytes between the fields as they were read.
    g_ZEFOFunc.WriteNetwork();
}

void CTabPageDEF::SetSpinRange(int spinId, int lower, int upper)
{
    // The position follows with the settings shown (SetSpinFromRecord, clamped to the range).
    SendItemMessage(spinId, UDM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

// Clamps to the range stored in the control itself, so each spin needs its SetSpinRange call
// first.
void CTabPageDEF::SetSpinFromRecord(int spinId, int value)
{
    HWND spin = GetItem(spinId);
    if (!spin) return;
    int lower = 0;
    int upper = 0;
    SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    // Set without reading the shown position first: the up-down control (Wine's at least)
    // rewrites its buddy's text only where it differs, and reading the position asks the
    // buddy once more, which under Wine costs three server requests (the up-down subclasses
    // its buddy through a window property).
    SendMessageW(spin, UDM_SETPOS32, 0, static_cast<LPARAM>(ClampToSpinRange(value, lower, upper)));
}

int CTabPageDEF::SpinPosition(int spinId)
{
    BOOL failed = FALSE;
    const LRESULT position = SendItemMessage(spinId, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed));
    return static_cast<int>(position);
}

void CTabPageDEF::SetLamp(int lampId, HBITMAP image)
{
    SetItemBitmapIfDiffers(lampId, image);
}

void CTabPageDEF::ApplyDpi(UINT dpi)
{
    if (!m_hWnd || dpi == 0 || dpi == Dpi()) return;
    CDialogPage::ApplyDpi(dpi);
    LoadLamps(dpi);
}

void CTabPageDEF::LoadLamps(UINT dpi)
{
    static constexpr BitmapAtSize kOff[] = {
        {kLampSize, IDB_LAMP_OFF}, {32, IDB_LAMP_OFF_32}, {42, IDB_LAMP_OFF_42}, {63, IDB_LAMP_OFF_63}};
    static constexpr BitmapAtSize kOn[] = {
        {kLampSize, IDB_LAMP_ON}, {32, IDB_LAMP_ON_32}, {42, IDB_LAMP_ON_42}, {63, IDB_LAMP_ON_63}};
    static constexpr BitmapAtSize kBypass[] = {{kLampSize, IDB_LAMP_BYPASS},
                                               {32, IDB_LAMP_BYPASS_32},
                                               {42, IDB_LAMP_BYPASS_42},
                                               {63, IDB_LAMP_BYPASS_63}};
    const int size = CDpi::Scale(kLampSize, dpi);
    HINSTANCE module = GetModuleHandleW(nullptr);
    CBitmap off, on, bypass;
    // A scale whose images do not load keeps the images there are.
    if (!off.LoadForSize(module, kOff, std::size(kOff), size) || !on.LoadForSize(module, kOn, std::size(kOn), size) ||
        !bypass.LoadForSize(module, kBypass, std::size(kBypass), size))
        return;
    // Each lamp changes to the new image of what it shows (the RUN lamp may be mid-blink);
    // the old images go only once no lamp shows them.
    for (int id = IDC_LAMP_CH1; id <= IDC_LAMP_RUN; ++id) {
        const HBITMAP shown = reinterpret_cast<HBITMAP>(SendItemMessage(id, STM_GETIMAGE, IMAGE_BITMAP, 0));
        if (!shown) continue;
        SetLamp(id, shown == m_bmpLampOn.Get() ? on.Get() : shown == m_bmpLampBypass.Get() ? bypass.Get() : off.Get());
    }
    m_bmpLampOff = std::move(off);
    m_bmpLampOn = std::move(on);
    m_bmpLampBypass = std::move(bypass);
}

// A blank control stands for both a missing model and 0.0.0.0. ReadIpAddress turns blank back into
// four zeros, so applying an unset address leaves it unset.
void CTabPageDEF::ShowIpAddress(int id, const uint8_t octets[4], bool present)
{
    if (!present || AreOctetsBlank(octets))
        ClearItemIpAddressIfDiffers(id);
    else
        SetItemIpAddressIfDiffers(id, PackOctets(octets));
}

void CTabPageDEF::ReadIpAddress(int id, uint8_t octets[4])
{
    // Blank fields read as 0, and a blank control as 0.0.0.0.
    DWORD address = 0;
    SendItemMessage(id, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    UnpackOctets(address, octets);
}
