// The debug trace into a support log file: the same lines as the debugger output gets, and
// the "/debug" mode untouched by it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/LogFile.h"
#include "protocol/DebugTrace.h"
#include "protocol/ZEFOComm.h"
#include "tests/protocol/TraceCapture.h"

namespace {

// The process id keeps two runs of the tests at the same time apart. An old file and its first
// rotated copy are deleted, so the lines read back come from this test alone.
std::wstring FreshLogPath(const wchar_t* name)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path =
        std::wstring(temp) + L"tavro-trace-" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(path.c_str());
    DeleteFileW(CLogFile::RotatedPath(path, 1).c_str());
    return path;
}

// The texts of the file's lines, without their time stamps.
std::vector<std::string> LoggedTexts(const std::wstring& path)
{
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        fclose(f);
    }
    std::vector<std::string> texts;
    size_t at = 0;
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        texts.push_back(end - at > 24 ? bytes.substr(at + 24, end - at - 24) : std::string("<short line>"));
    return texts;
}

class TraceLogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The log, the arguments and the trace flag outlast a test. The arguments are a pointer to
        // one of the test's own vectors, so it is cleared before the next test runs.
        SetTraceLogFile(nullptr);
        SetCommandLineArgumentsForTesting(nullptr);
        SetDebugTraceFlag(-1);
    }

    std::shared_ptr<CLogFile> OpenLog(const wchar_t* name)
    {
        auto log = std::make_shared<CLogFile>(FreshLogPath(name));
        EXPECT_TRUE(log->Open());
        return log;
    }
};

} // namespace

TEST_F(TraceLogTest, ALogFileTakesTheLinesAndLeavesTracingAsTheArgumentsSay)
{
    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> args;
        int flag;
    };
    // "/log" by itself must leave the flag at 0; only the case with "/debug" expects 1.
    const Case cases[] = {{L"plain", {}, 0}, {L"log", {L"/log"}, 0}, {L"debug", {L"/debug", L"/log"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        CTraceCapture debugger(-1);
        SetCommandLineArgumentsForTesting(&c.args);
        std::shared_ptr<CLogFile> log = OpenLog(c.name);
        const std::wstring path = log->Path();
        SetTraceLogFile(log);
        EXPECT_TRUE(IsTraceWritten());
        EXPECT_EQ(DebugTrace(L"line %d\n", 1), c.flag) << "the flag is that of \"/debug\" alone";
        // A null format writes nothing, as the single logged line below shows, and still returns
        // the flag.
        EXPECT_EQ(DebugTrace(nullptr), c.flag);
        SetTraceLogFile(nullptr);
        EXPECT_EQ(IsTraceWritten(), c.flag == 1);
        // With the log detached, this line can reach only the debugger, and that only in the
        // "/debug" case.
        DebugTrace(L"after the log\n");
        log.reset(); // the last owner closes the file
        EXPECT_EQ(LoggedTexts(path), std::vector<std::string>{"line 1"});
        EXPECT_EQ(CTraceCapture::Text(), c.flag ? L"line 1\nafter the log\n" : L"");
    }
}

TEST_F(TraceLogTest, AFrameLineReachesTheLogWhileTracingIsOff)
{
    const std::vector<std::wstring> none;
    SetCommandLineArgumentsForTesting(&none);
    SetDebugTraceFlag(-1);
    std::shared_ptr<CLogFile> log = OpenLog(L"frame");
    const std::wstring path = log->Path();
    SetTraceLogFile(log);
    // The test gives up its own share here, so the frame below is logged only if the trace keeps
    // the file open by itself.
    log.reset();
    {
        CZEFOComm comm; // not open: the frame is traced and not queued
        const uint8_t identity[] = {0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2};
        EXPECT_EQ(comm.SendFrame(identity, sizeof identity, 0x46), 0);
    }
    SetTraceLogFile(nullptr);
    // The trace writes a frame in several pieces, but they must arrive in the file as one line
    // under one time stamp.
    EXPECT_EQ(LoggedTexts(path), std::vector<std::string>{"CZEFOComm::TxD [0x26][006] >> F1 41 00 26 67 F2"});
}
