#pragma once
// CSettingsBackup: the window's settings backup, two commands of the main window's system menu.
// "Save settings to file..." writes the connected controller's settings to a backup file and
// "Load settings from file..." writes a backup file's settings back to it, with the console
// companion's file format and code (backup/): the file holds what tavro-cli backup writes, and
// a load sends the writes that tavro-cli restore sends, each as the settings page makes it.
//
// A load reads and checks the whole file before anything is sent: a file that cannot be read
// or is no backup, a backup of another model, or a change the controller refuses at the moment
// (a locked channel) is refused with a message and nothing is written. Settings of the file
// that the connected controller does not offer (no DC output, no network port, manual control
// on older firmware) are named in the question and left out; a file of which the controller
// offers none is refused with a message. A backup of the connected model is written only after
// the user confirms it.
//
// A load counts as done only once the controller has acknowledged every write. Until then the
// window waits with its frame disabled, running its messages; the link decides when a write
// stays unanswered (its reply time-out ends the connection), as does an unplugged adapter. A
// load cut off that way ends with a message box and a status line that say how many settings
// were acknowledged, how many were on the line when the link ended (unknown) and how many were
// not sent.
//
// User-interface thread only. The file dialogs, message boxes and the wait run their own
// message loops, in which the connection may end: the caller's stillConnected is asked again
// after each.
#include <windows.h>

#include "backup/WriteRun.h"
#include "text/SafeFormat.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class CSettingsBackup {
public:
    // Adds the two commands to the frame's system menu (once), sets their texts from the
    // current language file and greys them unless enabled (or while a load waits).
    static void UpdateSystemMenu(HWND frame, bool enabled);

    // Asks for a file and saves the connected controller's settings in it. Returns the text
    // for the status line: empty when the user cancelled or a message box said what failed.
    static std::wstring Save(HWND owner, const std::function<bool()>& stillConnected);
    // Asks for a file and, once confirmed, writes its settings to the connected controller and
    // waits for their acknowledgements (see the file comment). showStatus gets the texts for the
    // status line: while the writes go out, then how the load ended. written: writes were
    // queued (the settings page is to show the values now in the command layer's copy).
    static void Load(HWND owner, const std::function<bool()>& stillConnected,
                     const std::function<void(const std::wstring&)>& showStatus, bool& written);
    // Every reply the link reports to the window comes here; while a load waits, a write
    // acknowledgement is counted for it.
    static void OnReply(uint8_t code);
    // A load is waiting for its acknowledgements.
    static bool LoadWaiting();

    // The texts of a load's end, from the current language file or, where it lacks the key,
    // the built-in English text. file: the file's name; skipped: settings left out.
    static std::wstring LoadedText(const std::wstring& file, size_t skipped);
    static std::wstring CutStatusText(const CWriteRun::Tally& tally);
    static std::wstring CutMessageText(const std::wstring& path, const CWriteRun::Tally& tally); // message, caption

private:
    // The user's choice in the standard dialog, empty when cancelled.
    static std::wstring AskForFile(HWND owner, bool save, const std::wstring& suggestedName);
    // A message box of a language key's text (or the built-in text where the key is missing):
    // its message filled with the arguments, its caption.
    static int ShowMessage(HWND owner, const wchar_t* key, std::initializer_list<FormatArg> args, UINT type,
                           const wchar_t* fallback = nullptr);
};
