// What the command table promises, on the real tavro-cli.exe against the simulated controller:
// the help asked for the Windows way, the JSON output with exactly the fields the table names,
// errors as JSON objects when JSON was asked for, and a dry run of restore that reads as a
// restore does and writes nothing.
#include "cli/CliTable.h"
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/TestText.h"
#include <nlohmann/json.hpp>
#include <fstream>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The keys of a JSON object in their order.
std::vector<std::string> Keys(const Json& object)
{
    // ordered_json keeps the keys as they stood in the text. The plain json type would sort them,
    // and a wrong order in the output would go unnoticed.
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The expected names come from the command table itself, so a field added to the table but not to
// the output, or the other way round, makes the comparison with Keys fail. Both lists are compared
// in order.
std::vector<std::string> TableFields(CliCommand command)
{
    std::vector<std::string> names;
    for (const CliJsonField& f : FindCommandInfo(command)->json) names.push_back(f.name);
    return names;
}

// The error output's lines that are JSON objects, and whether any other line begins as the
// program's plain error lines do.
std::vector<Json> JsonLines(const std::string& text, bool& plainLine)
{
    std::vector<Json> objects;
    // The flag is set afresh here, so the caller's earlier value has no effect.
    plainLine = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions switched off, a line that is not JSON gives a discarded value instead of
        // a throw. is_object is false for it, so it is left out without ending the loop.
        const Json j = Json::parse(line, nullptr, false);
        if (j.is_object()) objects.push_back(j);
        plainLine = plainLine || line.rfind("tavro-cli:", 0) == 0;
    }
    return objects;
}

} // namespace

// The help is asked for alone and after a command name. The final check on the raw bytes covers
// both runs: neither may write to the line.
TEST_F(CliEndToEnd, SlashQuestionMarkShowsTheHelp)
{
    CliResult r = Cli({L"/?"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(r.out.rfind("tavro-cli - console companion", 0), 0u) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n  9 ")) << r.out;
    r = Cli({L"restore", L"/?"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(r.out.rfind("Usage: tavro-cli restore", 0), 0u) << r.out;
    EXPECT_TRUE(m_sim.RawBytes().empty());
}

// Names and order must both match, since Keys and TableFields return ordered lists.
TEST_F(CliEndToEnd, JsonOutputHasExactlyTheFieldsTheTableNames)
{
    const struct {
        std::vector<std::wstring> args;
        CliCommand command;
    } cases[] = {
        {{L"ports", L"--json"}, CliCommand::Ports},
        {{L"find", L"--json"}, CliCommand::Find},
        {{L"show", L"--json"}, CliCommand::Show},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        // All of the standard output is parsed at once, so any text before or after the object
        // makes the parse fail and the next assertion stop the test.
        const Json j = Json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(Keys(j), TableFields(c.command)) << r.out;
    }
}

// The three errors come from different stages: opening a port, reading the options and reading a
// file. In the second case --bogus stands before --json, so the error must be in JSON even though
// the faulty option comes first.
TEST_F(CliEndToEnd, WithJsonAnErrorIsOneJsonObjectOnTheErrorOutput)
{
    const struct {
        std::vector<std::wstring> args;
        int code;
        const char* message;
    } cases[] = {
        {{L"show", L"--json", L"--port", L"COM99"}, kExitNoController, "COM99 could not be opened"},
        {{L"find", L"--bogus", L"--json"}, kExitUsage, "'--bogus' is not an option"},
        {{L"restore", L"--json", L"--dry-run", L"Q:\\no\\such\\site.json"}, kExitFileError, "could not be read"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, unsigned(c.code)) << r.Describe();
        bool plainLine = false;
        const std::vector<Json> errors = JsonLines(r.err, plainLine);
        // One object is demanded before errors[0] is used. Together with plainLine it shows that
        // the error is not told a second time in plain words.
        ASSERT_EQ(errors.size(), 1u) << r.err;
        EXPECT_FALSE(plainLine) << r.err;
        EXPECT_EQ(Keys(errors[0]), (std::vector<std::string>{"exitCode", "error"})) << r.err;
        EXPECT_EQ(errors[0]["exitCode"], c.code) << r.err;
        EXPECT_TRUE(Contains(errors[0]["error"].get<std::string>(), c.message)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// Three runs use the same file: a dry run in text, a dry run in JSON and a real restore. The JSON
// of the second is kept as the forecast that the frames of the third are measured against.
TEST_F(CliEndToEnd, RestoreDryRunReadsAsUsualPrintsTheWritesAndSendsNone)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    auto original = CControllerModel::DefaultSettings();
    original[112] = 0x04; // an option bit the program gives no meaning to
    m_sim.SetSettings(original);
    const std::wstring file = CCliProcess::TempFile(L"dry-run.json");
    {
        // The inner block closes the stream at its end, so the whole file is on disk before the
        // program reads it.
        std::ofstream out(Narrow(file));
        out << R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FODN", "modelCode": 56,)"
            << R"( "settings": {"systemId": 42, "channelSwitchLock": true,)"
            << R"( "channels": [{"channel": 3, "offDelay": 9}], "network": {"ip": "10.0.0.20"}}})";
    }

    CliResult r = Cli({L"restore", file, L"--dry-run"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    // A dry run still connects and reads, so the usual connection frames are expected, but no
    // command may follow them.
    ExpectConnectionFrames();
    EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());
    EXPECT_TRUE(m_sim.FramesWithCode(0x28).empty());
    EXPECT_EQ(m_sim.Settings(), original);
    // 42 is 2A in hexadecimal.
    EXPECT_TRUE(Contains(r.out, "would write: system id 42 (block address 17): 2A\n")) << r.out;
    // The byte held 0x04 before, and the switch lock adds 0x01, giving 05. A result of 01 would
    // mean that the restore drops bits it does not know.
    EXPECT_TRUE(Contains(r.out, "(block address 112): 05\n")) << r.out;
    // The four settings are the system id, the switch lock, one channel's off delay and the
    // network address.
    EXPECT_TRUE(Contains(r.out, "dry run: 4 settings in 4 writes from ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "; nothing was written\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "written: ")) << r.out;

    // The records are cleared so that the next checks see only the second run.
    m_sim.ClearRecords();
    r = Cli({L"restore", file, L"--dry-run", L"--json"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(m_sim.FramesWithCode(0x28).empty());
    const Json j = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(Keys(j), TableFields(CliCommand::Restore)) << r.out;
    EXPECT_EQ(j["port"], "COM90");
    EXPECT_EQ(j["model"], "SIM-8CH-FODN");
    EXPECT_TRUE(j["skipped"].empty());
    // This refers into j, which has its own copy of the parsed output, so it stays valid when r is
    // overwritten by the real restore.
    const Json& writes = j["writes"];
    ASSERT_EQ(writes.size(), 4u) << r.out;

    // The writes shown are the very frames the restore then sends.
    m_sim.ClearRecords();
    r = Cli({L"restore", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const std::vector<Bytes> frames = CommandFrames();
    // The counts must agree before the loop uses one index for both lists.
    ASSERT_EQ(frames.size(), writes.size()) << Hex(frames);
    // Each frame is rebuilt from the address and data of the JSON entry at the same place, so a
    // changed order fails as well as a changed byte.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], WriteFrame(writes[i]["address"].get<uint32_t>(), writes[i]["data"].get<Bytes>()))
            << writes[i].dump();
}
