#pragma once
// Sends one planned write (PlanSettingWrites) to the connected controller exactly as the
// settings page sends the same change: the values go into g_ZEFOFunc's copy of the settings
// first, then the field (or the whole network area) is written from there. Used by the console
// companion's set and restore and by the window's load of a settings file. User-interface (or
// console session) thread, like every request of g_ZEFOFunc.
#include "backup/SettingChange.h"

// 1 when the write was queued; 0 when no port is open.
int IssueSettingWrite(const SettingWrite& write);
