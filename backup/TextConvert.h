#pragma once
// The console's and the files' texts: UTF-8 <-> UTF-16 (base/Utf8Text.h), and the last
// Win32 error in UTF-8.
#include "base/Utf8Text.h"

#include <string>

// The text of the calling thread's last Win32 error, e.g. "2 (File not found.)".
std::string LastErrorUtf8();
