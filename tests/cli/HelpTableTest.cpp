// The one table of tavro-cli against what is made from it and what is written beside it: the
// parser refuses every option a command does not take, --help names every command, option,
// JSON field and exit code, and docs/CLI.md has the same commands, options (for the same
// commands), JSON fields and exit codes in its tables, and the settings table's words.
#include "cli/CliTable.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "protocol/SettingsTable.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Guide()
{
    char source[1024] = "";
    GetEnvironmentVariableA("TAVRO_SOURCE_DIR", source, sizeof source);
    std::string path = "Z:";
    for (const char* c = source; *c; ++c) path += *c == '/' ? '\\' : *c;
    std::ifstream in(path + "\\docs\\CLI.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Row = std::vector<std::string>;

// The rows of the guide's table whose header line is `header`, each cut into its cells.
std::vector<Row> GuideTable(const std::string& guide, const std::string& header)
{
    std::vector<Row> rows;
    size_t at = guide.find("\n" + header + "\n");
    if (at == std::string::npos) return rows;
    at = guide.find('\n', guide.find('\n', at + 1) + 1) + 1; // past the header and its rule
    while (at < guide.size() && guide[at] == '|') {
        const size_t end = guide.find('\n', at);
        const std::string line = guide.substr(at, end - at);
        Row cells;
        size_t cell = 1;
        for (size_t bar; (bar = line.find(" |", cell)) != std::string::npos; cell = bar + 2) {
            std::string text = line.substr(cell, bar - cell);
            while (!text.empty() && text.front() == ' ') text.erase(0, 1);
            cells.push_back(text);
        }
        rows.push_back(cells);
        at = end == std::string::npos ? guide.size() : end + 1;
    }
    return rows;
}

// The first word of each `...` in a cell: "`ports`, `restore --dry-run`" gives ports, restore.
std::set<std::string> QuotedWords(const std::string& cell)
{
    std::set<std::string> words;
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string quoted = cell.substr(open + 1, close - open - 1);
        words.insert(quoted.substr(0, quoted.find(' ')));
        open = close;
    }
    return words;
}

std::set<std::string> CommandsTaking(unsigned bit)
{
    std::set<std::string> names;
    for (const CliCommandInfo& c : CliCommandTable())
        if (c.options & bit) names.insert(c.name);
    return names;
}

// The fewest words each command needs, so that an option is judged on its own.
std::vector<std::string> Words(CliCommand command)
{
    switch (command) {
    case CliCommand::Set:
        return {"system-id", "3"};
    case CliCommand::Switch:
        return {"3", "on"};
    case CliCommand::Bypass:
        return {"on"};
    case CliCommand::Run:
        return {"start"};
    case CliCommand::Backup:
    case CliCommand::Restore:
    case CliCommand::Upgrade:
        return {"file"};
    default:
        return {};
    }
}

} // namespace

TEST(CliHelpTable, TheParserRefusesEveryOptionACommandDoesNotTake)
{
    for (const CliCommandInfo& c : CliCommandTable())
        for (const CliOptionInfo& o : CliOptions()) {
            if (c.options & o.bit) continue;
            std::vector<std::string> args = {c.name};
            for (const std::string& w : Words(c.command)) args.push_back(w);
            args.push_back(o.name);
            if (o.value) args.push_back(o.bit == kOptPort ? "COM3" : "30");
            CliRequest request;
            std::string error;
            EXPECT_EQ(ParseCommandLine(args, request, error), kExitUsage) << c.name << " " << o.name;
            EXPECT_EQ(error.rfind(std::string(o.name) + " does not apply to " + c.name, 0), 0u) << error;
        }
}

TEST(CliHelpTable, HelpNamesEveryCommandOptionFieldAndExitCode)
{
    // The exit codes are those of ExitCode.h, each once, in order.
    ASSERT_EQ(CliExitCodes().size(), size_t(kExitNotBack) + 1);
    for (size_t i = 0; i < CliExitCodes().size(); ++i) EXPECT_EQ(CliExitCodes()[i].code, int(i));

    const std::string overview = HelpText("");
    std::vector<std::string> texts = {overview};
    for (const CliCommandInfo& c : CliCommandTable()) {
        SCOPED_TRACE(c.name);
        const std::string help = HelpText(c.name);
        texts.push_back(help);
        EXPECT_TRUE(Contains(overview, std::string("\n  ") + c.name)) << overview;
        // Each option it takes has its line and stands in a usage form; no other option has a line.
        const std::string usage = help.substr(0, help.find("\n\n"));
        for (const CliOptionInfo& o : CliOptions()) {
            const bool taken = (c.options & o.bit) != 0;
            EXPECT_EQ(Contains(help, std::string("\n  ") + o.name + (o.value ? " " : "")), taken) << o.name;
            EXPECT_EQ(Contains(usage, o.name), taken) << o.name << "\n" << usage;
        }
        for (const CliJsonField& f : c.json) EXPECT_TRUE(Contains(help, std::string("\n  ") + f.name + " ")) << f.name;
        EXPECT_EQ(Contains(help, "JSON fields"), (c.options & kOptJson) != 0);
    }
    for (const CliJsonField& f : CliErrorFields()) EXPECT_TRUE(Contains(overview, std::string("\n  ") + f.name + " "));
    for (const std::string& text : texts)
        for (const CliExitInfo& e : CliExitCodes())
            EXPECT_TRUE(Contains(text, "\n  " + std::to_string(e.code) + " " + e.help + "\n")) << e.code << "\n"
                                                                                               << text;
}

TEST(CliHelpTable, TheGuideHasTheTablesCommandsOptionsFieldsAndExitCodes)
{
    const std::string guide = Guide();
    ASSERT_FALSE(guide.empty()) << "docs/CLI.md not read (TAVRO_SOURCE_DIR)";

    std::set<std::string> commands, documented;
    for (const CliCommandInfo& c : CliCommandTable()) commands.insert(c.name);
    for (const Row& row : GuideTable(guide, "| command | does |")) documented.insert(*QuotedWords(row.at(0)).begin());
    EXPECT_EQ(documented, commands);

    std::map<std::string, std::set<std::string>> optionsFor;
    for (const Row& row : GuideTable(guide, "| option | for | meaning |"))
        optionsFor[*QuotedWords(row.at(0)).begin()] = QuotedWords(row.at(1));
    for (const CliOptionInfo& o : CliOptions()) {
        EXPECT_EQ(optionsFor[o.name], CommandsTaking(o.bit)) << o.name;
        optionsFor.erase(o.name);
    }
    EXPECT_TRUE(optionsFor.empty()) << optionsFor.begin()->first << " is in the guide only";

    std::set<std::pair<std::string, std::string>> fields, documentedFields;
    for (const CliCommandInfo& c : CliCommandTable())
        for (const CliJsonField& f : c.json) fields.insert({c.name, f.name});
    for (const Row& row : GuideTable(guide, "| command | field | meaning |"))
        documentedFields.insert({*QuotedWords(row.at(0)).begin(), *QuotedWords(row.at(1)).begin()});
    EXPECT_EQ(documentedFields, fields);

    std::set<std::string> errorFields, documentedErrorFields;
    for (const CliJsonField& f : CliErrorFields()) errorFields.insert(f.name);
    for (const Row& row : GuideTable(guide, "| error field | meaning |"))
        documentedErrorFields.insert(*QuotedWords(row.at(0)).begin());
    EXPECT_EQ(documentedErrorFields, errorFields);

    std::vector<int> codes, documentedCodes;
    for (const CliExitInfo& e : CliExitCodes()) codes.push_back(e.code);
    for (const Row& row : GuideTable(guide, "| code | meaning |")) documentedCodes.push_back(std::stoi(row.at(0)));
    EXPECT_EQ(documentedCodes, codes);
}

// The guide's settings table names every console word of the settings table, each with the block
// address its write goes to (a channel setting's as channel 1's address plus its stride).
TEST(CliHelpTable, TheGuidesSettingsAreTheSettingsTablesAtTheirAddresses)
{
    const std::string guide = Guide();
    ASSERT_FALSE(guide.empty()) << "docs/CLI.md not read (TAVRO_SOURCE_DIR)";
    std::map<std::string, std::string> addressOf; // console word -> the guide's address cell
    for (const Row& row : GuideTable(guide, "| setting | values | block address written |")) {
        const std::string& cell = row.at(0);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            std::istringstream quoted(cell.substr(open + 1, close - open - 1));
            std::string word, channel;
            quoted >> word;
            if (word == "channel") quoted >> channel >> word;
            addressOf[word] = row.at(2);
            open = close;
        }
    }
    for (const SettingRow& row : kSettingsTable) {
        ASSERT_TRUE(addressOf.count(row.word)) << row.word << " is not in the guide's settings table";
        int address = 0, count = 0;
        ASSERT_TRUE(SettingWriteSpan(row, 0, address, count));
        const std::string& cell = addressOf[row.word];
        EXPECT_EQ(std::stoi(cell), address) << row.word << ": " << cell;
        if (IsChannelRow(row)) {
            EXPECT_TRUE(Contains(cell, " + " + std::to_string(row.channelStride) + "(N")) << cell;
        }
        addressOf.erase(row.word);
    }
    EXPECT_TRUE(addressOf.empty()) << addressOf.begin()->first << " is in the guide only";
}
