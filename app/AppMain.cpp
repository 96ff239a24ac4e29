// Entry point of TavroUtility.exe: the application object does the work.
#include <windows.h>

#include "app/MainApp.h"
#include "base/CrashReport.h"
#include "base/SystemLibrary.h"
#include "serial/RegisteredMessages.h"
#include "base/RunningProgramMark.h"
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "text/SafeFormat.h"
#include "TavroVersion.h"

namespace {
// The crash report's message, for language files that do not have it yet.
const wchar_t kCrashFallback[] = L"The program stopped because of an unexpected error.\n\nA report for support was "
                                 L"saved:\n%s\n%s\nProgram Error";

// On the faulting thread, which may be any: the box has no owner, and stays on top so that it
// is seen above the window that stopped answering.
void ShowCrashNotice(const std::wstring& dumpPath, const std::wstring& textPath)
{
    const std::wstring text = SafeFormat(LangTextOr(L"IDS_MSG_CRASH_REPORT", kCrashFallback), {dumpPath, textPath});
    MessageBoxW(nullptr, LangBodyOf(text).c_str(), LangCaptionOf(text).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int nCmdShow)
{
    // Before anything loads a library: the open-file dialog pulls in DLLs by name.
    SearchLibrariesInSystemFolderOnly();
    CCrashReport::Install(L"TavroUtility", TAVRO_VERSION_TEXT, &ShowCrashNotice);
    // The registered messages exist before any window or port can use them.
    RegisteredMessages::Get();
    // Held until the process ends: the installer waits while any instance runs.
    CRunningProgramMark running;
    return RunApplication(TheApp(), instance, nCmdShow);
}
