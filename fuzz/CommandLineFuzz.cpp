// Splits the input into wide-character arguments and a name, and looks the name up; the same
// characters as one command line are split as the program splits its own.
#include "base/CommandLineOption.h"
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::wstring> args(1);
    std::wstring line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c != 0) line.push_back(c);
        if (c == 0)
            args.emplace_back();
        else
            args.back().push_back(c);
    }
    std::wstring name = args.back();
    args.pop_back();
    std::wstring value = FindCommandLineOption(args, name.c_str(), L"default");
    // A switch without '=' yields the name as passed, or the default.
    if (!name.empty() && name.back() != L'=' && value != name && value != L"default") abort();
    TraceFlagFromArguments(args);
    // Splitting never makes characters: the arguments together are no longer than the line.
    size_t total = 0;
    for (const std::wstring& arg : SplitCommandLine(line.c_str())) total += arg.size();
    if (total > line.size()) abort();
    return 0;
}
