#pragma once
// Text conversions of the tests: UTF-16 texts of the window system as UTF-8 for messages,
// output and the paths of the C++ library, and UTF-8 (or plain ASCII) texts, such as Unix
// paths and the simulator's names, as UTF-16.
#include <string>

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
