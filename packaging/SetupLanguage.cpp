#include "packaging/SetupLanguage.h"

namespace {

// Language file names are ASCII; any other letter compares as it is.
wchar_t AsciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

} // namespace

bool ChooseSetupLanguage(std::wstring_view requested, std::wstring_view stored, std::wstring_view shipped,
                         std::wstring& choice)
{
    if (requested.empty()) {
        choice = stored.empty() ? std::wstring(kDefaultSetupLanguage) : std::wstring(stored);
        return true;
    }
    while (!shipped.empty()) {
        const size_t end = shipped.find(L';');
        const std::wstring_view name = shipped.substr(0, end);
        if (!name.empty() && SameName(name, requested)) {
            choice.assign(name);
            return true;
        }
        if (end == std::wstring_view::npos) break;
        shipped.remove_prefix(end + 1);
    }
    return false;
}
