#pragma once
// The dialog of the bare window (bench/BareWindow.rc).
#define IDD_BAREWINDOW 100
#define IDC_BAREWINDOW_TEXT 1001
