#include "protocol/CommandLineOption.h"
#include <cwctype>

namespace {

// Upper-case copy, cut as the fixed comparison buffers cut it.
std::wstring UpperCut(const wchar_t* text, size_t length)
{
    if (length > kOptionCompareChars - 1) length = kOptionCompareChars - 1;
    std::wstring copy(text, length);
    for (auto& c : copy) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return copy;
}

} // namespace

std::wstring FindCommandLineOption(const std::vector<std::wstring>& args, const wchar_t* name, const wchar_t* def)
{
    if (name != nullptr) {
        const std::wstring rawName(name);
        const std::wstring upperName = UpperCut(rawName.c_str(), rawName.size());
        const bool isValueName = !rawName.empty() && rawName.back() == L'=';
        for (const auto& arg : args) {
            const std::wstring upperArg = UpperCut(arg.c_str(), arg.size());
            if (isValueName) {
                if (upperArg.find(upperName) == std::wstring::npos) continue;
                // One switch character, then the name, then the value.
                const size_t skip = rawName.size() + 1;
                return skip < arg.size() ? arg.substr(skip) : std::wstring();
            }
            if (upperArg == upperName) return rawName;
        }
    }
    return def != nullptr ? std::wstring(def) : std::wstring();
}

int TraceFlagFromArguments(const std::vector<std::wstring>& args)
{
    // The null default makes a missing switch come back empty, while a match returns the non-empty
    // name.
    return FindCommandLineOption(args, L"/debug", nullptr).empty() ? 0 : 1;
}
