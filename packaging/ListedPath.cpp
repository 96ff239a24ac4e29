/*
 * Checks names and paths purely as text, without state. IsPlainListedName splits a name at
 * backslashes and tests each part; the two folder tests share a comparison that ignores trailing
 * backslashes on the folder and the case of ASCII letters.
 */
#include "packaging/ListedPath.h"

namespace {

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

std::wstring_view WithoutTrailingBackslashes(std::wstring_view path)
{
    while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    return path;
}

} // namespace

bool IsPlainListedName(std::wstring_view name)
{
    if (name.empty() || name.front() == L'\\') return false;
    for (wchar_t c : name) {
        if (c < 0x20) return false;
        switch (c) {
        case L':':
        case L'/':
        case L'*':
        case L'?':
        case L'<':
        case L'>':
        case L'"':
        case L'|':
            return false;
        default:
            break;
        }
    }
    size_t start = 0;
    // The <= lets a trailing backslash show up as an empty last part: for "a\" start becomes 2,
    // equal to the size, and the name is refused.
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring_view::npos) end = name.size();
        const std::wstring_view part = name.substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        start = end + 1;
    }
    return true;
}

bool IsBelowFolder(std::wstring_view folder, std::wstring_view path)
{
    folder = WithoutTrailingBackslashes(folder);
    // The length test comes first so that the index is in range. The backslash test keeps
    // C:\Apple\x out of C:\App, as its character at index 6 is "l".
    if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != L'\\') return false;
    return SameText(folder, path.substr(0, folder.size()));
}

bool IsFolderOrBelow(std::wstring_view folder, std::wstring_view path)
{
    const std::wstring_view bare = WithoutTrailingBackslashes(folder);
    return IsBelowFolder(folder, path) || (!bare.empty() && SameText(bare, WithoutTrailingBackslashes(path)));
}
