#pragma once
// UTF-8 <-> UTF-16: the arguments, the file names, the console and the files the program
// writes itself (the support log, the crash report). A text that does not convert comes back
// empty; a character without a UTF-8 form (a lone surrogate) becomes U+FFFD.
#include <string>

std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
