#include "app/SettingsBackup.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "backup/BackupResult.h"
#include "backup/FileAccess.h"
#include "backup/IssueSettingWrite.h"
#include "backup/SettingsJson.h"
#include "backup/TextConvert.h"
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

// The shell's and the common dialogs' libraries are loaded when a backup is first made or
// loaded: the program starts without them.
std::wstring DocumentsFolder()
{
    typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);
    static const auto getFolderPath = SystemLibraryFunction<GetFolderPathFn>(L"shell32.dll", "SHGetFolderPathW");
    wchar_t path[MAX_PATH] = L"";
    if (!getFolderPath || FAILED(getFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

// The model name as a file name: characters that a file name may not hold become '_'.
std::wstring FileNameOf(const std::string& model)
{
    std::wstring name = WideFromUtf8(model);
    for (wchar_t& c : name)
        if (c < 0x20 || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
    return name.empty() ? std::wstring(L"settings") : name;
}

std::wstring LeafOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}
} // namespace

void CSettingsBackup::UpdateSystemMenu(HWND frame, bool enabled)
{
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

int CSettingsBackup::ShowMessage(HWND owner, const wchar_t* key, std::initializer_list<FormatArg> args, UINT type)
{
    const std::wstring text = LangText(key);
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
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.push_back(L'\0');
    std::wstring extension = filterText.empty() ? std::wstring() : LangCaptionOf(filterText);
    if (extension.empty() || extension == filterText) extension = L".json";
    if (extension[0] == L'.') extension.erase(0, 1);

    std::vector<wchar_t> file(kMaxPathChars, L'\0');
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
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    typedef BOOL(WINAPI * FileNameFn)(OPENFILENAMEW*);
    static const auto getSaveFileName = SystemLibraryFunction<FileNameFn>(L"comdlg32.dll", "GetSaveFileNameW");
    static const auto getOpenFileName = SystemLibraryFunction<FileNameFn>(L"comdlg32.dll", "GetOpenFileNameW");
    const FileNameFn dialog = save ? getSaveFileName : getOpenFileName;
    const BOOL chosen = dialog ? dialog(&ofn) : FALSE;
    return chosen ? std::wstring(file.data()) : std::wstring();
}

std::wstring CSettingsBackup::Save(HWND owner, const std::function<bool()>& stillConnected)
{
    if (!stillConnected()) return std::wstring();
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

std::wstring CSettingsBackup::Load(HWND owner, const std::function<bool()>& stillConnected, bool& written)
{
    written = false;
    if (!stillConnected()) return std::wstring();
    const std::wstring path = AskForFile(owner, false, std::wstring());
    if (path.empty() || !stillConnected()) return std::wstring();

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
        return std::wstring();
    }
    const ControllerIdentity& identity = g_ZEFOFunc.Identity();
    const std::wstring model = WideFromUtf8(BriefText(file.model));
    if (file.model != PrintableModelName(identity) || file.modelCode != identity.ModelCode()) {
        ShowMessage(owner, L"IDS_MSG_SETTINGS_OTHER_MODEL", {model, WideFromUtf8(PrintableModelName(identity))},
                    MB_OK | MB_ICONERROR);
        return std::wstring();
    }
    if (ShowMessage(owner, L"IDS_MSG_SETTINGS_LOAD", {model, path}, MB_YESNO | MB_ICONQUESTION) != IDYES ||
        !stillConnected())
        return std::wstring();

    // Judged on the live state as it is after the question.
    RestorePlan plan;
    if (PlanRestore(file, g_ZEFOFunc.Identity(), g_ZEFOFunc.m_status, false, plan, error) != kBackupOk) {
        ShowMessage(owner, L"IDS_MSG_SETTINGS_NOT_NOW", {WideFromUtf8(error)}, MB_OK | MB_ICONERROR);
        return std::wstring();
    }
    for (const SettingWrite& write : PlanSettingWrites(plan.writes)) {
        if (IssueSettingWrite(write) != 1) break; // the port closed; the form hears of it from the link
        written = true;
    }
    return written ? LangFormat(L"IDS_MSG_SETTINGS_LOADED", {LeafOf(path)}) : std::wstring();
}
