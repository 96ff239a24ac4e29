#pragma once
#define IDD_UITEST_PAGE 900
#define IDC_UITEST_BUTTON 901
#define IDC_UITEST_CHECK 902
#define IDC_UITEST_EDIT 903
#define IDC_UITEST_MISSING 999
// An image drawn at 21 and at 42 pixels (the settings page's green lamp).
#define IDB_UITEST_IMAGE_21 910
#define IDB_UITEST_IMAGE_42 911
