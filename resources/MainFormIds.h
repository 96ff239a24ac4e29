#pragma once
// Ids of the main window: the document template (frame icon, form template), the main form's
// controls and timers, and the program's strings and font resource.
// Plain macros: the resource compiler reads this header too.

// Document template, main form dialog template and frame icon.
#define IDR_MAINFRAME 128
#define IDD_MAINFORM 128

// Controls of the main form. Each timer of the form has the id of the control it serves.
#define IDC_STATIC_STATUSFRAME 1011
#define IDC_STATIC_STATUS 1012
#define IDC_STATIC_TABPOS 1020
#define IDC_TAB_MAIN 1021
#define IDC_BUTTON_FACTORYRESET 1031
#define IDC_COMBO_TARGET 1041
#define IDC_BUTTON_CONNECT 1042
#define IDC_COMBO_LANGUAGE 1051
#define IDC_STATIC_VERSION 1052

// Timers of the main form.
#define IDT_STATUS_CLEAR IDC_STATIC_STATUS                  // clears the disconnect message
#define IDT_FACTORYRESET_DISCONNECT IDC_BUTTON_FACTORYRESET // disconnects after a factory reset
#define IDT_UPGRADE_RESTART IDC_TAB_MAIN                    // after an upgrade: the controller restarts on a quiet line

// Commands the main window adds to its system menu. System commands keep their lowest four
// bits clear (the system uses them) and stay below the system's own (0xF000 on).
#define IDM_SETTINGS_SAVE 0x0110 // "Save settings to file..."
#define IDM_SETTINGS_LOAD 0x0120 // "Load settings from file..."
#define IDM_SUPPORT_LOG_START 0x0130  // "Start support log"
#define IDM_SUPPORT_LOG_FOLDER 0x0140 // "Open support log folder"

// Strings.
#define IDS_FONT_NGC 201    // the face of the program's font (resource IDR_FONT_NGC)
#define IDS_APP_TITLE 57344 // the application's name and window title

// The program's TrueType font, resource type "RT_BIN".
#define IDR_FONT_NGC 201
