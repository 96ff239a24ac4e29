#include "text/LangTextRules.h"

namespace {

// Replaces each occurrence of the two characters backslash, letter by one character,
// scanning left to right without looking at what a replacement produced.
std::wstring ReplaceEscape(const std::wstring& text, wchar_t letter, wchar_t replacement)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == letter) {
            out.push_back(replacement);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Position of the last line feed when it splits the text, else npos. A line feed at
// position 0 does not split: the text then has no caption.
size_t SplitPosition(const std::wstring& text)
{
    const size_t p = text.rfind(L'\n');
    return (p == std::wstring::npos || p == 0) ? std::wstring::npos : p;
}

} // namespace

std::wstring UnescapeLangText(const std::wstring& raw)
{
    return ReplaceEscape(ReplaceEscape(raw, L'n', L'\n'), L'r', L'\r');
}

std::wstring LangBodyOf(const std::wstring& text)
{
    const size_t p = SplitPosition(text);
    return p == std::wstring::npos ? text : text.substr(0, p);
}

std::wstring LangCaptionOf(const std::wstring& text)
{
    const size_t p = SplitPosition(text);
    return p == std::wstring::npos ? std::wstring() : text.substr(p + 1);
}
