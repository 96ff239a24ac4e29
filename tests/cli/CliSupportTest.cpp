// The console companion's support: --log FILE with the protocol trace and its times, and the
// crash report of a fault injected into a running tavro-cli (there is no crash switch).
#include "tests/cli/CliFixture.h"
#include "cli/ExitCode.h"
#include "tests/support/CrashReportCheck.h"
#include "tests/support/TestText.h"
#include "base/ScopedHandle.h"
#include <string>
#include <vector>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// The run ends before the log is read, so StampedLogTexts sees the complete file. The texts it
// returns are checked without their times: the first must be the request, while the reply may
// stand anywhere after it.
TEST_F(CliEndToEnd, LogOptionWritesTheProtocolTraceWithTimes)
{
    const std::wstring log = CCliProcess::TempFile(L"cli-trace.log");
    const CliResult r = Cli({L"show", L"--port", L"COM90", L"--log", log});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const std::vector<std::string> texts = StampedLogTexts(log);
    ASSERT_FALSE(texts.empty());
    // The brackets repeat what the bytes say: 0x26 is the fourth byte of the frame, and 006 is its
    // length.
    EXPECT_EQ(texts.front(), "CZEFOComm::TxD [0x26][006] >> F1 41 00 26 67 F2");
    bool reply = false;
    for (const std::string& text : texts) {
        EXPECT_FALSE(Contains(text, "<no time stamp>")) << text;
        // rfind with position 0 can only match at the start of the text, so this is a starts-with
        // test. Once a reply is found, the flag stays true for the remaining texts.
        reply = reply || text.rfind("CZEFOFunc::RxD [0x06][030] >> F1 41 ", 0) == 0;
    }
    EXPECT_TRUE(reply);
    EXPECT_FALSE(Contains(r.err, "CZEFOComm")) << "the trace goes to the file only";
}

TEST_F(CliEndToEnd, LogFileThatCannotBeWrittenEndsBeforeAnythingIsSent)
{
    // The folder in this path is not created, so opening the log inside it must fail whatever
    // rights the account has.
    const std::wstring log = CCliProcess::TempFile(L"no such folder") + L"\\trace.log";
    const CliResult r = Cli({L"show", L"--port", L"COM90", L"--log", log});
    EXPECT_EQ(r.exitCode, DWORD(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "tavro-cli: --log " + Narrow(log) + " cannot be written")) << r.Describe();
    // The simulator saw no frame, so the log is opened before the controller is spoken to.
    EXPECT_TRUE(m_sim.Frames().empty());
}

// The program is started by hand rather than through Cli, because the test needs its process
// handle while it is still running.
TEST_F(CliEndToEnd, FaultInARunningCommandLeavesADumpAndATextAndSaysWhereOnTheErrorOutput)
{
    // The folder starts out fresh, which is what lets the test demand exactly one dump and one
    // text below.
    const std::wstring folder = UseFreshLocalAppData(L"cli-crash");
    SetSilent(true); // the search keeps asking COM90 until the fault
    const std::wstring errFile = CCliProcess::TempFile(L"cli-crash-err.txt");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        StartWithOutputTo(L"\"" + CCliProcess::ProgramPath() + L"\" find --port COM90 --timeout 60", errFile, pi));
    // The two wrappers own the handles, so each ASSERT that returns early still closes them.
    CScopedHandle process(pi.hProcess);
    CScopedHandle mainThread(pi.hThread);

    const bool asked = m_sim.WaitForFrame(0x26, 20000); // running: past its start-up
    DWORD thread = 0;
    // A process that sent no request gets no fault. The thread number comes back through the
    // second argument and is compared with the dump later.
    const bool faulted = asked && FaultThreadOf(process, thread);
    const DWORD waited = WaitForSingleObject(process, 30000);
    // Without a fault the search could go on for its 60 s, so after 30 s the process is ended
    // here. The assertions wait until after this line, because a failing one returns from the test
    // and would leave the program running.
    if (waited != WAIT_OBJECT_0) TerminateProcess(process, 1);
    ASSERT_TRUE(asked) << "tavro-cli sent no identity request";
    ASSERT_TRUE(faulted) << GetLastError();
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "tavro-cli did not end";
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // The exception code itself is the exit code, so a caller still sees a crash as a crash.
    EXPECT_EQ(code, DWORD(EXCEPTION_ACCESS_VIOLATION));

    const std::vector<std::wstring> dumps = FilesIn(folder, L"tavro-cli-", L".dmp");
    const std::vector<std::wstring> texts = FilesIn(folder, L"tavro-cli-", L".txt");
    // These two counts are fatal because the first elements are used below.
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const std::string said = ReadWholeFile(errFile);
    EXPECT_TRUE(Contains(said, "tavro-cli: stopped on an unexpected error; a report for support was saved:")) << said;
    EXPECT_TRUE(Contains(said, Narrow(dumps[0]))) << said;
    EXPECT_TRUE(Contains(said, Narrow(texts[0]))) << said;
    EXPECT_TRUE(IsReadableDump(dumps[0], EXCEPTION_ACCESS_VIOLATION, thread));
    const std::string text = ReadWholeFile(texts[0]);
    EXPECT_TRUE(Contains(text, "tavro-cli ")) << text;
    // 0xC0000005 is the value of EXCEPTION_ACCESS_VIOLATION, the same code that the exit code and
    // the dump are checked for.
    EXPECT_TRUE(Contains(text, "Exception: 0xC0000005 at 0x0000000000000010 (no module)")) << text;
    EXPECT_TRUE(Contains(text, "Dump: " + Narrow(dumps[0]))) << text;
}
