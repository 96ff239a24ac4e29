#include "app/SettingsBackup.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <vector>

#include "backup/BackupResult.h"
#include "backup/FileAccess.h"
#include "backup/IssueSettingWrite.h"
#include "backup/SettingsJson.h"
#include "backup/TextConvert.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/ZEFOFunc.h"
#include "resources/MainFormIds.h"
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "base/SystemLibrary.h"

namespace {
// Longest path the dialogs return, terminator included.
constexpr DWORD kMaxPathChars = 32768;

// The menu texts of language files that do not have them yet.
const wchar_t kSaveFallback[] = L"Save settings to file\u2026";
const wchar_t kLoadFallback[] = L"Load settings from file\u2026";

// The texts of the end of a load, for language files that do not have them yet.
const wchar_t kLoadingFallback[] = L"Writing the settings from %s to the power sequencer\u2026";
const wchar_t kLoadedSkippedFallback[] =
    L"Settings loaded from %s; %d of the file's settings left out (not offered by this power sequencer).";
const wchar_t kLoadSkippingFallback[] =
    L"Write the settings of the %s saved in\n%s\nto the connected power sequencer?\n\n%d of the file's settings "
    L"are not offered by this power sequencer and will be left out:\n%s\nLoad Settings";
const wchar_t kNoneOfferedFallback[] =
    L"The connected power sequencer (%s) offers none of the settings in\n%s\nso nothing was written.\n\n%s\nLoad "
    L"Settings";
const wchar_t kLoadCutFallback[] =
    L"The connection to the power sequencer ended while the settings from\n%s\nwere being written.\n\n"
    L"Acknowledged by the power sequencer: %d of %d settings\nUnknown (being written when the connection "
    L"ended): %d\nNot sent: %d\n\nThe power sequencer may now hold some of the file's settings and some of its "
    L"own. Connect again and load the file once more.\nLoad Settings";
const wchar_t kLoadCutStatusFallback[] = L"Load cut off: %d of %d settings acknowledged, %d unknown, %d not sent.";

// The load that waits for its acknowledgements, while it waits. Window's thread only.
CWriteRun* g_pWaitingRun = nullptr;

// The owner stays disabled while the load waits, as under a modal dialog: no second load, no
// page edit and no other request goes between the writes and their acknowledgements.
class CDisabledOwner {
public:
    explicit CDisabledOwner(HWND owner) : m_hOwner(owner), m_hFocus(GetFocus())
    {
        if (m_hOwner) EnableWindow(m_hOwner, FALSE);
    }
    ~CDisabledOwner()
    {
        if (!m_hOwner) return;
        EnableWindow(m_hOwner, TRUE);
        if (m_hFocus && IsWindow(m_hFocus)) SetFocus(m_hFocus);
    }
    CDisabledOwner(const CDisabledOwner&) = delete;
    CDisabledOwner& operator=(const CDisabledOwner&) = delete;

private:
    HWND m_hOwner;
    HWND m_hFocus;
};

// Runs the thread's messages until done() holds. Every queued write is either acknowledged or
// its reply time-out ends the connection (decided on the line by the port's time-out thread),
// so the wait has no clock of its own. A WM_QUIT ends it and is put back for the main loop.
void RunMessagesUntil(const std::function<bool()>& done)
{
    while (!done()) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The port's threads send their notifications: those wake the wait as well.
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The replies the receive pump posted before the link ended are still counted: a lost link
    // or an unplugged adapter may be handled before them.
    const UINT replies = ProtocolMessages::Get().funcRxData;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, replies, replies, PM_REMOVE)) DispatchMessageW(&msg);
}

bool PortOpen()
{
    return g_ZEFOFunc.m_pComm && g_ZEFOFunc.m_pComm->m_bOpen;
}

// The settings the plan leaves out, grouped by the reason: "channel 1 manual control,
// channel 2 manual control: manual control needs firmware 2.5.6.1 or later; ...".
std::wstring SkippedText(const RestorePlan& plan)
{
    std::vector<std::string> reasons;
    std::map<std::string, std::string> names;
    for (const auto& skipped : plan.skipped) {
        std::string& list = names[skipped.second];
        if (list.empty()) reasons.push_back(skipped.second);
        list += (list.empty() ? "" : ", ") + SettingName(skipped.first);
    }
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : "\n") + names[reason] + ": " + reason;
    return WideFromUtf8(text);
}

// The shell's and the common dialogs' libraries are loaded when a backup is first made or
// loaded: the program starts without them.
std::wstring DocumentsFolder()
{
    typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);
    // Looked up on the first call and kept for later ones, as the static is initialised once.
    static const auto getFolderPath = SystemLibraryFunction<GetFolderPathFn>(L"shell32.dll", "SHGetFolderPathW");
    wchar_t path[MAX_PATH] = L"";
    // An empty result is not an error to the caller: AskForFile then passes no initial folder and
    // the dialog picks its own.
    if (!getFolderPath || FAILED(getFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

// The model name as a file name: characters that a file name may not hold become '_'.
std::wstring FileNameOf(const std::string& model)
{
    std::wstring name = WideFromUtf8(model);
    // "A/B:1" becomes "A_B_1". Save passes in a PrintableModelName, whose '?' for an unprintable
    // character is itself forbidden in a file name and so ends up as '_' too.
    for (wchar_t& c : name)
        if (c < 0x20 || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
    return name.empty() ? std::wstring(L"settings") : name;
}

// The part after the last separator of either kind, for the status line: "C:\Docs\a.json" gives
// "a.json", and a path without a separator is returned whole.
std::wstring LeafOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}
} // namespace

void CSettingsBackup::UpdateSystemMenu(HWND frame, bool enabled)
{
    enabled = enabled && !LoadWaiting();
    HMENU menu = frame ? GetSystemMenu(frame, FALSE) : nullptr;
    if (!menu) return;
    const struct {
        UINT id;
        std::wstring text;
    } items[] = {
        {IDM_SETTINGS_SAVE, LangTextOr(L"IDS_MENU_SETTINGS_SAVE", kSaveFallback)},
        {IDM_SETTINGS_LOAD, LangTextOr(L"IDS_MENU_SETTINGS_LOAD", kLoadFallback)},
    };
    if (GetMenuState(menu, IDM_SETTINGS_SAVE, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        // Above the system's own commands, so that Close stays last.
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, IDM_SETTINGS_LOAD, items[1].text.c_str());
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, IDM_SETTINGS_SAVE, items[0].text.c_str());
    }
    const UINT state = MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
    for (const auto& item : items) {
        ModifyMenuW(menu, item.id, MF_BYCOMMAND | MF_STRING, item.id, item.text.c_str());
        EnableMenuItem(menu, item.id, state);
    }
}

int CSettingsBackup::ShowMessage(HWND owner, const wchar_t* key, std::initializer_list<FormatArg> args, UINT type,
                                 const wchar_t* fallback)
{
    const std::wstring text = LangTextOr(key, fallback);
    const std::wstring body = SafeFormat(LangBodyOf(text), args);
    const std::wstring caption = LangCaptionOf(text);
    return MessageBoxW(owner, body.c_str(), caption.c_str(), type);
}

std::wstring CSettingsBackup::AskForFile(HWND owner, bool save, const std::wstring& suggestedName)
{
    // The language text holds "description|pattern|" and, after its line break, the default
    // extension; the dialog wants NUL-separated pairs ending in an empty string.
    const std::wstring filterText = LangText(L"IDS_FILTER_SETTINGSFILE");
    std::wstring filter = filterText.empty() ? std::wstring(L"JSON (*.json)|*.json|") : LangBodyOf(filterText);
    // "JSON (*.json)|*.json|" becomes two NUL-terminated strings, and the NUL pushed after the
    // loop is the empty string that ends the list.
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.push_back(L'\0');
    std::wstring extension = filterText.empty() ? std::wstring() : LangCaptionOf(filterText);
    // An extension equal to the whole text means that there was no line break to split at, so the
    // default is used then as well.
    if (extension.empty() || extension == filterText) extension = L".json";
    // lpstrDefExt takes the extension without its dot. Reading the first character is possible
    // because the line above has ruled out an empty string.
    if (extension[0] == L'.') extension.erase(0, 1);

    std::vector<wchar_t> file(kMaxPathChars, L'\0');
    // The buffer starts zeroed and is far longer than 255 characters, so the copied name is always
    // terminated. When loading it stays empty and the dialog suggests no name.
    if (save) suggestedName.copy(file.data(), std::min<size_t>(suggestedName.size(), 255));
    const std::wstring folder = DocumentsFolder();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kMaxPathChars;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = extension.c_str();
    // OFN_NOCHANGEDIR keeps browsing from changing the program's current directory. Saving asks
    // before it replaces a file; loading accepts only a file that exists.
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    typedef BOOL(WINAPI * FileNameFn)(OPENFILENAMEW*);
    static const auto getSaveFileName = SystemLibraryFunction<FileNameFn>(L"comdlg32.dll", "GetSaveFileNameW");
    static const auto getOpenFileName = SystemLibraryFunction<FileNameFn>(L"comdlg32.dll", "GetOpenFileNameW");
    const FileNameFn dialog = save ? getSaveFileName : getOpenFileName;
    // A missing dialog function, a cancel and a dialog error all give the same empty path.
    const BOOL chosen = dialog ? dialog(&ofn) : FALSE;
    return chosen ? std::wstring(file.data()) : std::wstring();
}

std::wstring CSettingsBackup::Save(HWND owner, const std::function<bool()>& stillConnected)
{
    if (!stillConnected() || LoadWaiting()) return std::wstring();
    // The settings as the page shows them when the user asks: the dialog may take a while.
    const ControllerIdentity identity = g_ZEFOFunc.Identity();
    const std::string text = BackupFileText(identity, g_ZEFOFunc.m_settings);
    const std::wstring path = AskForFile(owner, true, FileNameOf(PrintableModelName(identity)));
    if (path.empty()) return std::wstring();
    std::string error;
    if (!WriteWholeFile(path, text, error)) {
        ShowMessage(owner, L"IDS_MSG_SETTINGS_SAVE_FAILED", {path, WideFromUtf8(error)}, MB_OK | MB_ICONERROR);
        return std::wstring();
    }
    return LangFormat(L"IDS_MSG_SETTINGS_SAVED", {LeafOf(path)});
}

bool CSettingsBackup::LoadWaiting()
{
    return g_pWaitingRun != nullptr;
}

void CSettingsBackup::OnReply(uint8_t code)
{
    if (g_pWaitingRun && code == ReplyCode::kWriteAck) g_pWaitingRun->Acknowledge();
}

std::wstring CSettingsBackup::LoadedText(const std::wstring& file, size_t skipped)
{
    if (skipped == 0) return LangFormat(L"IDS_MSG_SETTINGS_LOADED", {file});
    return SafeFormat(LangTextOr(L"IDS_MSG_SETTINGS_LOADED_SKIPPED", kLoadedSkippedFallback), {file, skipped});
}

std::wstring CSettingsBackup::CutStatusText(const CWriteRun::Tally& tally)
{
    return SafeFormat(LangTextOr(L"IDS_MSG_SETTINGS_LOAD_CUT_STATUS", kLoadCutStatusFallback),
                      {tally.acknowledged, tally.total, tally.unknown, tally.notSent});
}

std::wstring CSettingsBackup::CutMessageText(const std::wstring& path, const CWriteRun::Tally& tally)
{
    const std::wstring text = LangTextOr(L"IDS_MSG_SETTINGS_LOAD_CUT", kLoadCutFallback);
    return SafeFormat(LangBodyOf(text), {path, tally.acknowledged, tally.total, tally.unknown, tally.notSent}) + L"\n" +
           LangCaptionOf(text);
}

void CSettingsBackup::Load(HWND owner, const std::function<bool()>& stillConnected,
                           const std::function<void(const std::wstring&)>& showStatus, bool& written)
{
    written = false;
    if (!stillConnected() || LoadWaiting()) return;
    const std::wstring path = AskForFile(owner, false, std::wstring());
    if (path.empty() || !stillConnected()) return;

    // The whole file is read and checked before anything is sent.
    BackupFile file;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxBackupFileSize, bytes, error))
        error = "it could not be read: " + error;
    else if (BackupFromJson(std::string(bytes.begin(), bytes.end()), file, error) == kBackupOk && !file.hasModel)
        error = "it names no model, so it cannot be checked against the connected power sequencer";
    if (!error.empty()) {
        ShowMessage(owner, L"IDS_MSG_SETTINGS_FILE_BROKEN", {path, WideFromUtf8(error)}, MB_OK | MB_ICONERROR);
        return;
    }
    const ControllerIdentity& identity = g_ZEFOFunc.Identity();
    const std::wstring model = WideFromUtf8(BriefText(file.model));
    const std::wstring connectedModel = WideFromUtf8(PrintableModelName(identity));
    if (file.model != PrintableModelName(identity) || file.modelCode != identity.ModelCode()) {
        ShowMessage(owner, L"IDS_MSG_SETTINGS_OTHER_MODEL", {model, connectedModel}, MB_OK | MB_ICONERROR);
        return;
    }

    // What the controller does not offer is told before the question, and a file of which it
    // offers nothing is not asked about at all. The plan is made again after the question, on
    // the live state as it is then.
    RestorePlan plan;
    for (bool asked = false;; asked = true) {
        if (PlanRestore(file, g_ZEFOFunc.Identity(), g_ZEFOFunc.m_status, false, plan, error) != kBackupOk) {
            ShowMessage(owner, L"IDS_MSG_SETTINGS_NOT_NOW", {WideFromUtf8(error)}, MB_OK | MB_ICONERROR);
            return;
        }
        const std::wstring skipped = SkippedText(plan);
        if (plan.writes.empty()) {
            ShowMessage(owner, L"IDS_MSG_SETTINGS_NONE_OFFERED", {connectedModel, path, skipped}, MB_OK | MB_ICONERROR,
                        kNoneOfferedFallback);
            return;
        }
        if (asked) break;
        const int answer =
            plan.skipped.empty()
                ? ShowMessage(owner, L"IDS_MSG_SETTINGS_LOAD", {model, path}, MB_YESNO | MB_ICONQUESTION)
                : ShowMessage(owner, L"IDS_MSG_SETTINGS_LOAD_SKIPPING", {model, path, plan.skipped.size(), skipped},
                              MB_YESNO | MB_ICONQUESTION, kLoadSkippingFallback);
        if (answer != IDYES || !stillConnected()) return;
    }

    const std::wstring leaf = LeafOf(path);
    CWriteRun run(PlanSettingWrites(plan.writes));
    showStatus(SafeFormat(LangTextOr(L"IDS_MSG_SETTINGS_LOADING", kLoadingFallback), {leaf}));
    {
        CDisabledOwner disabled(owner);
        g_pWaitingRun = &run;
        run.Issue(); // a write that cannot be queued: the port closed, which ends the wait
        written = run.WritesQueued() > 0;
        RunMessagesUntil([&] { return run.Complete() || !PortOpen() || !stillConnected(); });
        g_pWaitingRun = nullptr;
    }
    if (run.Complete()) {
        showStatus(LoadedText(leaf, plan.skipped.size()));
        return;
    }
    const CWriteRun::Tally tally = run.SettingsTally();
    showStatus(CutStatusText(tally));
    const std::wstring text = CutMessageText(path, tally);
    MessageBoxW(owner, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_OK | MB_ICONWARNING);
}
