// A test-only program with the crash report installed, for the one way to a report that no
// fault injected from outside takes: "throw" ends it on a C++ exception that nothing catches.
// It says the report's paths on its error output.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/CrashReport.h"

namespace {
void SayWhere(const std::wstring& dumpPath, const std::wstring& textPath)
{
    fwprintf(stderr, L"report: %ls | %ls\n", dumpPath.c_str(), textPath.c_str());
    fflush(stderr);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    CCrashReport::Install(L"crash-probe", "0.0-test", &SayWhere);
    if (argc > 1 && std::wstring(argv[1]) == L"throw") throw std::runtime_error("nobody catches this");
    return 0;
}
