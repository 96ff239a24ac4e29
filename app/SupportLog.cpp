#include "app/SupportLog.h"

#include <shellapi.h>

#include <memory>

#include "base/LogFile.h"
#include "base/SupportFolder.h"
#include "base/SystemLibrary.h"
#include "base/Win32Error.h"
#include "protocol/DebugTrace.h"
#include "resources/MainFormIds.h"
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "text/SafeFormat.h"

namespace {
// The texts of language files that do not have them yet.
const wchar_t kStartFallback[] = L"Start support log";
const wchar_t kFolderFallback[] = L"Open support log folder";
const wchar_t kFailedFallback[] = L"The support log could not be started in\n%s\n\nReason: %s\nSupport Log";

bool g_bStarted = false;

// The position of the system's first own command (Restore, Move, ..., Close), or the count.
int FirstSystemCommand(HMENU menu)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(menu, i) >= 0xF000 && GetMenuItemID(menu, i) != static_cast<UINT>(-1)) return i;
    return count < 0 ? 0 : count;
}
} // namespace

bool CSupportLog::Start(std::wstring& error)
{
    error.clear();
    if (g_bStarted) return true;
    const std::wstring folder = SupportFolder();
    if (folder.empty()) {
        error = Win32ErrorText(ERROR_PATH_NOT_FOUND);
        return false;
    }
    DWORD code = ERROR_SUCCESS;
    auto log = std::make_shared<CLogFile>(folder + L"\\" + kFileName);
    if (!CreateFolderTree(folder)) {
        error = Win32ErrorText(GetLastError());
        return false;
    }
    if (!log->Open(&code)) {
        error = Win32ErrorText(code);
        return false;
    }
    SetTraceLogFile(std::move(log));
    g_bStarted = true;
    return true;
}

bool CSupportLog::IsStarted()
{
    return g_bStarted;
}

void CSupportLog::StartIfAsked()
{
    // A log that cannot be begun leaves the program as it is; the menu command says why.
    std::wstring error;
    if (GetCommandLineOption(nullptr, 0, L"/log", nullptr) > 0) Start(error);
}

void CSupportLog::OnStartCommand(HWND owner)
{
    std::wstring error;
    if (Start(error)) return;
    const std::wstring text =
        SafeFormat(LangTextOr(L"IDS_MSG_SUPPORT_LOG_FAILED", kFailedFallback), {SupportFolder(), error});
    MessageBoxW(owner, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(), MB_OK | MB_ICONWARNING);
}

void CSupportLog::OnOpenFolderCommand(HWND owner)
{
    const std::wstring folder = SupportFolder();
    if (!CreateFolderTree(folder)) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // The shell is loaded for this command only: the program starts without it.
    typedef HINSTANCE(WINAPI * ShellExecuteFn)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static const auto shellExecute = SystemLibraryFunction<ShellExecuteFn>(L"shell32.dll", "ShellExecuteW");
    // ShellExecute reports success by a value above 32.
    if (!shellExecute ||
        reinterpret_cast<INT_PTR>(shellExecute(owner, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
        MessageBeep(MB_ICONWARNING);
}

void CSupportLog::UpdateSystemMenu(HWND frame)
{
    HMENU menu = frame ? GetSystemMenu(frame, FALSE) : nullptr;
    if (!menu) return;
    const std::wstring start = LangTextOr(L"IDS_MENU_SUPPORT_LOG_START", kStartFallback);
    const std::wstring folder = LangTextOr(L"IDS_MENU_SUPPORT_LOG_FOLDER", kFolderFallback);
    if (GetMenuState(menu, IDM_SUPPORT_LOG_START, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        // Right above the system's own commands, so that other commands of the program stay
        // above these and Close stays last.
        const int at = FirstSystemCommand(menu);
        InsertMenuW(menu, at, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        InsertMenuW(menu, at, MF_BYPOSITION | MF_STRING, IDM_SUPPORT_LOG_FOLDER, folder.c_str());
        InsertMenuW(menu, at, MF_BYPOSITION | MF_STRING, IDM_SUPPORT_LOG_START, start.c_str());
    }
    ModifyMenuW(menu, IDM_SUPPORT_LOG_START, MF_BYCOMMAND | MF_STRING, IDM_SUPPORT_LOG_START, start.c_str());
    ModifyMenuW(menu, IDM_SUPPORT_LOG_FOLDER, MF_BYCOMMAND | MF_STRING, IDM_SUPPORT_LOG_FOLDER, folder.c_str());
    CheckMenuItem(menu, IDM_SUPPORT_LOG_START, MF_BYCOMMAND | (g_bStarted ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, IDM_SUPPORT_LOG_START, MF_BYCOMMAND | (g_bStarted ? MF_GRAYED : MF_ENABLED));
}
