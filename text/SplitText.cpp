/*
 * Cuts a text at each bar in one pass and trims every piece, so blanks around a separator are
 * dropped.
 */
#include "text/SplitText.h"

#include <cwctype>

namespace {
std::wstring Trimmed(const std::wstring& s, size_t begin, size_t end)
{
    while (begin < end && std::iswspace(s[begin])) ++begin;
    while (end > begin && std::iswspace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}
} // namespace

int SplitText(const std::wstring& text, std::vector<std::wstring>& parts)
{
    parts.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'|') {
            parts.push_back(Trimmed(text, start, i));
            start = i + 1;
        }
    }
    // The last piece has no bar after it: "a | b|" gives "a", "b" and "".
    parts.push_back(Trimmed(text, start, text.size()));
    return static_cast<int>(parts.size());
}
