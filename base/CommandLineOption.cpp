#include "base/CommandLineOption.h"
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

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine)
{
    std::vector<std::wstring> args;
    if (commandLine == nullptr) return args;
    const wchar_t* s = commandLine;
    if (*s == L'"') {
        ++s;
        while (*s != L'\0' && *s++ != L'"') {}
    } else {
        while (*s != L'\0' && !IsBlank(*s)) ++s;
    }
    for (;;) {
        while (IsBlank(*s)) ++s;
        if (*s == L'\0') return args;
        std::wstring arg;
        int quotes = 0; // 1 inside a quoted part
        size_t backslashes = 0;
        while (*s != L'\0' && (quotes != 0 || !IsBlank(*s))) {
            if (*s == L'\\') {
                arg.push_back(*s++);
                ++backslashes;
                continue;
            }
            if (*s != L'"') {
                arg.push_back(*s++);
                backslashes = 0;
                continue;
            }
            if (backslashes % 2 == 0) {
                arg.resize(arg.size() - backslashes / 2);
                ++quotes;
            } else {
                arg.resize(arg.size() - backslashes / 2 - 1);
                arg.push_back(L'"');
            }
            ++s;
            backslashes = 0;
            // After the quote that closes a quoted part, each third quote in a row is a literal one.
            for (; *s == L'"'; ++s) {
                if (++quotes == 3) {
                    arg.push_back(L'"');
                    quotes = 0;
                }
            }
            if (quotes == 2) quotes = 0;
        }
        args.push_back(arg);
    }
}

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
    return FindCommandLineOption(args, L"/debug", nullptr).empty() ? 0 : 1;
}
