#pragma once
// CSettingsBackup: the window's settings backup, two commands of the main window's system menu.
// "Save settings to file..." writes the connected controller's settings to a backup file and
// "Load settings from file..." writes a backup file's settings back to it, with the console
// companion's file format and code (backup/): the file holds what tavro-cli backup writes, and
// a load sends the writes that tavro-cli restore sends, each as the settings page makes it.
//
// A load reads and checks the whole file before anything is sent: a file that cannot be read
// or is no backup, a backup of another model, or a change the controller refuses at the moment
// (a locked channel) is refused with a message and nothing is written. A backup of the
// connected model is written only after the user confirms it.
//
// User-interface thread only. The file dialogs and message boxes run their own message loops,
// in which the connection may end: the caller's stillConnected is asked again after each.
#include <windows.h>

#include "text/SafeFormat.h"

#include <functional>
#include <initializer_list>
#include <string>

class CSettingsBackup {
public:
    // Adds the two commands to the frame's system menu (once), sets their texts from the
    // current language file and greys them unless enabled.
    static void UpdateSystemMenu(HWND frame, bool enabled);

    // Asks for a file and saves the connected controller's settings in it. Returns the text
    // for the status line: empty when the user cancelled or a message box said what failed.
    static std::wstring Save(HWND owner, const std::function<bool()>& stillConnected);
    // Asks for a file and, once confirmed, writes its settings to the connected controller.
    // Returns the text for the status line, empty when nothing was written. written: the
    // writes were queued (the settings page is to show the new values).
    static std::wstring Load(HWND owner, const std::function<bool()>& stillConnected, bool& written);

private:
    // The user's choice in the standard dialog, empty when cancelled.
    static std::wstring AskForFile(HWND owner, bool save, const std::wstring& suggestedName);
    // A message box of a language key's text: its message filled with the texts, its caption.
    static int ShowMessage(HWND owner, const wchar_t* key, std::initializer_list<FormatArg> args, UINT type);
};
