#pragma once
// Control, timer and string ids of the firmware page (dialog template IDD_PAGEUPDATE).
// Plain macros: the resource compiler reads this header too.

#define IDD_PAGEUPDATE 10000

#define IDC_PAGEUPDATE_HEADER 10001
#define IDC_FIRMWARE_FRAME_INFO 10002
#define IDC_FIRMWARE_STATIC_INFO1 10003
#define IDC_FIRMWARE_STATIC_INFO2 10004
#define IDC_FIRMWARE_FRAME_UPDATE 10005
#define IDC_FIRMWARE_STATIC_UPDATE1 10006
#define IDC_FIRMWARE_STATIC_UPDATE2 10007
#define IDC_FIRMWARE_STATIC_UPDATE3 10008
#define IDC_FIRMWARE_EDIT_PATH 10009
#define IDC_FIRMWARE_BUTTON_BROWSE 10010
#define IDC_FIRMWARE_BUTTON_START 10011
#define IDC_PROGRESS_FWPROC 10012
// The recovery of a controller that answers no search: its port (typed or chosen) and the button.
#define IDC_FIRMWARE_STATIC_RECOVER 10013
#define IDC_FIRMWARE_COMBO_RECOVERPORT 10014
#define IDC_FIRMWARE_BUTTON_RECOVER 10015

// The boot loader's silence watch runs on the timer of the Upgrade button's id.
#define IDT_FIRMWARE_UPLOAD IDC_FIRMWARE_BUTTON_START

// Strings: the open-file filter and the file-error message (text, line break, caption).
#define IDS_FILTER_FWFILE 154
#define IDS_FWMSG_FILE_ERROR 155
