// The crash report for a C++ exception that nothing catches, in a test-only program that
// links the crash report (tavro_crash_probe.exe beside this test). The programs' reports for
// a faulting thread are tested end to end in tests/app and tests/cli.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/CrashReport.h"
#include "base/ScopedHandle.h"
#include "tests/support/CrashReportCheck.h"
#include "tests/support/TestText.h"

namespace {

// Starts the probe program found in this test's own folder with the argument throw, waits for it
// to end, and holds its exit code, the files left in the folder and the paths it printed against
// each other. The folder has to be prepared before the start, because the counts expect exactly
// one dump and one text.
std::wstring ProbePath()
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, n);
    // The cut keeps the backslash: in C:\t\a.exe the last one is at index 4, so the first five
    // characters stay.
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"tavro_crash_probe.exe";
}

} // namespace

TEST(CrashReport, UncaughtCppExceptionLeavesADumpAndATextAndEndsWithItsCode)
{
    const std::wstring folder = UseFreshLocalAppData(L"probe");
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring errFile =
        std::wstring(temp) + L"tavro-crash-probe-err-" + std::to_wstring(GetCurrentProcessId());
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartWithOutputTo(L"\"" + ProbePath() + L"\" throw", errFile, pi)) << GetLastError();
    CScopedHandle process(pi.hProcess);
    CScopedHandle thread(pi.hThread);
    const DWORD waited = WaitForSingleObject(process, 30000);
    // A hung probe is ended before the assertion, which returns from the test and would otherwise
    // leave it running.
    if (waited != WAIT_OBJECT_0) TerminateProcess(process, 1);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the probe did not end";
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, CCrashReport::kUncaughtCppException);

    const std::vector<std::wstring> dumps = FilesIn(folder, L"crash-probe-", L".dmp");
    const std::vector<std::wstring> texts = FilesIn(folder, L"crash-probe-", L".txt");
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const std::string said = ReadWholeFile(errFile);
    // The expected line is built from the files found on disk, so a printed path that differs from
    // the real one fails.
    EXPECT_NE(said.find("report: " + Narrow(dumps[0]) + " | " + Narrow(texts[0])), std::string::npos) << said;
    EXPECT_TRUE(IsReadableDump(dumps[0], CCrashReport::kUncaughtCppException, pi.dwThreadId));
    const std::string text = ReadWholeFile(texts[0]);
    EXPECT_NE(text.find("crash-probe 0.0-test stopped on an unhandled exception."), std::string::npos) << text;
    EXPECT_NE(text.find("Exception: 0xE0435050 at "), std::string::npos) << text;
    EXPECT_NE(text.find("Kind: a C++ exception that nothing caught"), std::string::npos) << text;
    EXPECT_EQ(text.find("nobody catches this"), std::string::npos) << "the exception's own text is not copied";
}
