#pragma once
// The user-interface thread's message loop. Modeless dialogs (the main form and its pages)
// are registered here so that IsDialogMessageW gives them Tab, arrow-key and mnemonic handling.
#include <windows.h>

void AddModeless(HWND hWnd);
void RemoveModeless(HWND hWnd);

// Gives a message to the innermost registered dialog that contains its window;
// true when that dialog consumed it.
bool PreTranslateDialogMessage(MSG& msg);

// Runs until WM_QUIT; returns its exit code (or -1 when GetMessageW fails).
int RunMessageLoop();
