#pragma once
// UTF-8 <-> UTF-16 for the arguments, the file names and the console.
#include <string>

std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
// The text of the calling thread's last Win32 error, e.g. "2 (File not found.)".
std::string LastErrorUtf8();
