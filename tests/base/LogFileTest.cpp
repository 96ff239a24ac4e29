// The support log file: whole lines with their local time, lines of several threads kept
// apart, a bound on each file and a bounded number of files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/LogFile.h"

namespace {

// Writes through CLogFile into real files below the temp folder and reads them back as raw bytes,
// so that line ends, encoding and file sizes are checked as they lie on disk. A test takes an
// emptied folder, writes inside a block of its own so that the log object is destroyed before the
// files are read, then looks at their lines. Where the stamp matters, one pattern separates it
// from the text.
std::wstring FreshFolder(const wchar_t* name)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"tavro-log-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    // The result is not looked at, because the folder may remain from an earlier process with the
    // same id; the loop below then removes its files, which would upset the checks on older files.
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(find, &found));
        FindClose(find);
    }
    return folder;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    // Binary mode keeps each CRLF as two bytes; text mode would turn it into one newline and the
    // size checks would be off.
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return bytes;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// The file's lines without their CRLF; a last line without one is reported as "<cut>".
std::vector<std::string> Lines(const std::wstring& path)
{
    std::vector<std::string> lines;
    const std::string bytes = ReadAll(path);
    size_t at = 0;
    // For "a\r\nb" the loop yields a and moves on to index 3, which is before the size 4, so b
    // shows up as the cut mark.
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    if (at < bytes.size()) lines.push_back("<cut>");
    return lines;
}

std::string LocalNow()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return text;
}

const std::regex kStampedLine(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (.*))");

} // namespace

TEST(LogFile, LinesAreWrittenWholeWithTheLocalTime)
{
    const std::wstring path = FreshFolder(L"lines") + L"\\trace.log";
    // The lower bound for the stamps; only its first 19 characters, down to the second, are
    // compared later, so a stamp within the same second passes.
    const std::string before = LocalNow();
    {
        CLogFile log(path);
        ASSERT_TRUE(log.Open());
        // The trace writes a frame line in pieces: header, each byte, the newline.
        for (const wchar_t* piece :
             {L"CZEFOComm::TxD [0x26][006] >>", L" F1", L" 41", L" 00", L" 26", L" 67", L" F2", L"\n"})
            log.Write(piece);
        log.Write(L"two lines\nin one write\n");
        log.Write(L"Korean \uC21C\uCC28\n");
        // No newline ends this text, yet it is expected as a whole line: destroying the log has to
        // finish it with a CRLF, or Lines would report the cut mark.
        log.Write(L"unfinished");
    }
    const std::string after = LocalNow();
    const std::vector<std::string> lines = Lines(path);
    const std::vector<std::string> texts = {"CZEFOComm::TxD [0x26][006] >> F1 41 00 26 67 F2", "two lines",
                                            "in one write", "Korean \xEC\x88\x9C\xEC\xB0\xA8", "unfinished"};
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kStampedLine)) << lines[i];
        EXPECT_EQ(m[2].str(), texts[i]);
        // The stamps read as text in time order.
        EXPECT_GE(m[1].str(), before.substr(0, 19)) << lines[i];
        EXPECT_LE(m[1].str(), after) << lines[i];
    }
}

TEST(LogFile, LinesOfSeveralThreadsDoNotMix)
{
    const std::wstring path = FreshFolder(L"threads") + L"\\trace.log";
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        CLogFile log(path);
        ASSERT_TRUE(log.Open());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                const std::wstring name = L"thread " + std::to_wstring(t);
                for (int i = 0; i < kLines; ++i) {
                    // A line goes out in four calls, so other threads can write between them; the
                    // pattern below rejects a mix such as "thread 0thread 1 a".
                    log.Write(name.c_str());
                    log.Write(L" a");
                    log.Write(L" b");
                    log.Write(L"\n");
                }
            });
        for (auto& thread : threads) thread.join();
    }
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    const std::regex whole(R"(\S+ \S+ thread [0-3] a b)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(LogFile, FilesStayWithinTheirBoundAndTheOldestGo)
{
    struct Case {
        const wchar_t* name;
        uint64_t maxBytes;
        int keptFiles;
        int lines;
    };
    const Case cases[] = {
        {L"one", 1000, 1, 200},   // a single file: begun anew when full
        {L"three", 1000, 3, 200}, // many more lines than three files hold
        {L"few", 4000, 3, 50},    // everything fits into two files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        const std::wstring path = FreshFolder(c.name) + L"\\trace.log";
        {
            CLogFile log(path, c.maxBytes, c.keptFiles);
            ASSERT_TRUE(log.Open());
            // A line with a three-digit number takes 47 bytes: 23 of stamp, a space, 21 of text
            // and the CRLF. A bound of 1000 thus holds 21 of them, and three files far fewer than
            // 200.
            for (int i = 0; i < c.lines; ++i) log.Write((L"line " + std::to_wstring(i) + L" of the trace\n").c_str());
        }
        // The count of kept files includes the current one: with three, the older ones are
        // numbered 1 and 2, and number 3 must not exist.
        EXPECT_FALSE(Exists(CLogFile::RotatedPath(path, c.keptFiles))) << "one file more than kept";
        // Read from the oldest file to the newest: the numbers follow on without a gap and
        // end with the last line written.
        std::vector<int> numbers;
        for (int n = c.keptFiles - 1; n >= 0; --n) {
            const std::wstring file = n == 0 ? path : CLogFile::RotatedPath(path, n);
            if (!Exists(file)) continue;
            EXPECT_LE(ReadAll(file).size(), c.maxBytes);
            for (const std::string& line : Lines(file)) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(line, m, kStampedLine)) << line;
                numbers.push_back(std::stoi(m[2].str().substr(5)));
            }
        }
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), c.lines - 1);
        for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
        if (c.maxBytes * c.keptFiles > uint64_t(c.lines) * 60) {
            EXPECT_EQ(numbers.front(), 0) << "nothing lost";
        }
    }
}

TEST(LogFile, OpeningKeepsTheEarlierRunsFileAsTheFirstOlderOne)
{
    const std::wstring path = FreshFolder(L"runs") + L"\\trace.log";
    for (const wchar_t* run : {L"first run\n", L"second run\n", L"third run\n"}) {
        // Two files are kept, so the third opening moves the second run to the older file and the
        // first run is gone.
        CLogFile log(path, CLogFile::kDefaultMaxBytes, 2);
        ASSERT_TRUE(log.Open());
        log.Write(run);
    }
    ASSERT_EQ(Lines(path).size(), 1u);
    EXPECT_NE(Lines(path)[0].find("third run"), std::string::npos);
    ASSERT_EQ(Lines(CLogFile::RotatedPath(path, 1)).size(), 1u);
    EXPECT_NE(Lines(CLogFile::RotatedPath(path, 1))[0].find("second run"), std::string::npos);
    EXPECT_FALSE(Exists(CLogFile::RotatedPath(path, 2)));
}

TEST(LogFile, ALineLongerThanTheBoundIsCutToIt)
{
    const std::wstring path = FreshFolder(L"long") + L"\\trace.log";
    {
        CLogFile log(path, 1000, 2);
        ASSERT_TRUE(log.Open());
        log.Write((std::wstring(5000, L'x') + L"\n").c_str());
        log.Write(L"next\n");
    }
    const std::string older = ReadAll(CLogFile::RotatedPath(path, 1));
    // The bound counts the whole line: 24 bytes of stamp and space, 974 letters and the CRLF make
    // 1000. That fills the file, so the next line starts a new one.
    EXPECT_EQ(older.size(), 1000u);
    EXPECT_EQ(older.substr(older.size() - 3), "x\r\n");
    ASSERT_EQ(Lines(path).size(), 1u);
    EXPECT_NE(Lines(path)[0].find(" next"), std::string::npos);
}

TEST(LogFile, AFileThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    const std::wstring path = FreshFolder(L"missing") + L"\\no such folder\\trace.log";
    CLogFile log(path);
    DWORD error = 0;
    EXPECT_FALSE(log.Open(&error));
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    log.Write(L"lost\n");
    EXPECT_FALSE(Exists(path));
}
