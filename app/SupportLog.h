#pragma once
// CSupportLog: the window program's support log, written only when asked: by the option
// "/log" at start-up or by the system-menu command "Start support log", and from then until
// the program ends. It takes the debug trace's lines, each with its time, into
// TavroUtility.log in the support folder (SupportFolder: the user's local application data),
// a few files of bounded size kept (CLogFile). It does not switch the trace's "/debug" mode
// on. A second command opens the folder in Explorer, where the crash reports lie as well.
//
// User-interface thread only (the log file itself takes trace lines from every thread).
#include <windows.h>

#include <string>

class CSupportLog {
public:
    // The log file's name in the support folder.
    static constexpr const wchar_t* kFileName = L"TavroUtility.log";

    // Starts the log (once; later calls do nothing). False when its file could not be begun,
    // with the folder and the reason in error.
    static bool Start(std::wstring& error);
    static bool IsStarted();
    // Starts the log when the program was started with "/log".
    static void StartIfAsked();

    // The system-menu commands: "Start support log" (a message box when it cannot start) and
    // "Open support log folder" (made first when missing).
    static void OnStartCommand(HWND owner);
    static void OnOpenFolderCommand(HWND owner);

    // Adds both commands to the frame's system menu (once), right above the system's own,
    // sets their texts from the current language file and checks and greys the start command
    // once the log runs.
    static void UpdateSystemMenu(HWND frame);
};
