#pragma once
// Splitting of "a|b|c" texts (the font resource string "face|file name") without any window.
#include <string>
#include <vector>

// Clears parts, then adds each part of text between "|" separators with leading and trailing
// white space removed. A text without "|" gives one part; the text after the last "|" is
// always a part, possibly empty. Returns the number of parts.
int SplitText(const std::wstring& text, std::vector<std::wstring>& parts);
