#include "cli/HelpText.h"
#include "backup/SettingChange.h"
#include "protocol/SettingsTable.h"
#include "cli/CliTable.h"
#include "cli/CommandLine.h"
#include <algorithm>

namespace {

const char kSetExample[] = "Example: tavro-cli set system-id 7 channel 1 on-delay 2 ip 10.0.0.20 mask 255.255.255.0\n";

constexpr size_t kOptionColumn = 17;  // where the help of an option or a JSON field begins
constexpr size_t kCommandColumn = 30; // where a command's summary begins in the overview

// "  name" with its text from the column on; the text's later lines begin at the column too.
std::string Row(const std::string& name, const std::string& text, size_t column)
{
    std::string row = "  " + name;
    row +=
        row.size() + 1 < column ? std::string(column - row.size(), ' ') : std::string("\n") + std::string(column, ' ');
    for (char c : text) {
        row += c;
        if (c == '\n') row += std::string(column, ' ');
    }
    return row + "\n";
}

std::string OptionRow(const CliOptionInfo& option)
{
    std::string name = option.name;
    if (option.value) name += std::string(" ") + option.value;
    return Row(name, option.help, kOptionColumn);
}

std::string FieldRows(const std::vector<CliJsonField>& fields)
{
    std::string text;
    for (const CliJsonField& f : fields) text += Row(f.name, f.meaning, kOptionColumn);
    return text;
}

std::string ExitCodeRows()
{
    std::string text = "Exit codes:\n";
    for (const CliExitInfo& e : CliExitCodes()) text += "  " + std::to_string(e.code) + " " + e.help + "\n";
    return text;
}

std::string Usage(const CliCommandInfo& command)
{
    std::string text = "Usage: ";
    const std::string usage = command.usage;
    for (size_t at = 0; at < usage.size();) {
        const size_t end = std::min(usage.find('\n', at), usage.size());
        text += (at ? "       " : "") + std::string("tavro-cli ") + usage.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text;
}

// set's line of the overview: the settings table's words in its order, the channel settings as
// "channel N ...", broken to lines that end by column 80.
std::string SetSummary()
{
    constexpr size_t kWidth = 80;
    std::vector<std::string> words;
    for (const SettingRow& row : kSettingsTable)
        if (!IsChannelRow(row))
            words.push_back(row.word);
        else if (words.empty() || words.back() != "channel N ...")
            words.push_back("channel N ...");
    std::string text = "write settings (";
    size_t lineStart = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = words[i] + (i + 1 < words.size() ? "," : ")");
        if (kCommandColumn + text.size() - lineStart + 1 + word.size() > kWidth) {
            text += "\n";
            lineStart = text.size();
        } else if (i) {
            text += " ";
        }
        text += word;
    }
    return text;
}

std::string Overview()
{
    std::string text = "tavro-cli - console companion of the Tavro utility for the power sequencer\n"
                       "\n"
                       "Usage: tavro-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
                       "\n"
                       "Commands:\n";
    for (const CliCommandInfo& c : CliCommandTable())
        text += Row(c.synopsis, c.summary ? std::string(c.summary) : SetSummary(), kCommandColumn);
    text += Row("help [COMMAND]", "this text, or the help of one command", kCommandColumn);
    text += "\nOptions of the commands that talk to the power sequencer:\n";
    for (const CliOptionInfo& o : CliOptions())
        if (o.bit & kOptLink) text += OptionRow(o);
    text += "Each command has its own help: tavro-cli COMMAND --help (or -h, /?)\n"
            "\n"
            "With --json an error goes to the error output as one JSON object:\n";
    return text + FieldRows(CliErrorFields()) + "\n" + ExitCodeRows();
}

} // namespace

std::string HelpText(const std::string& topic)
{
    if (topic.empty()) return Overview();
    CliCommand command;
    if (!FindCommand(topic, command)) return std::string();
    const CliCommandInfo& c = *FindCommandInfo(command);
    std::string text = Usage(c) + "\n" + c.description;
    if (command == CliCommand::Set) text += SettingWordsHelp() + kSetExample;
    text += "Options:\n";
    for (const CliOptionInfo& o : CliOptions())
        if (c.options & o.bit) text += OptionRow(o);
    if (!c.json.empty()) text += "JSON fields (--json):\n" + FieldRows(c.json);
    if (c.severalTargets) {
        text += "Several --port values run the command on each target side by side: every line\n"
                "is headed by its target, one result line per target follows, and the exit\n"
                "code is the highest of theirs.\n";
        if (!c.json.empty())
            text += "With --json the output is one array: each target's object with target and\n"
                    "exitCode added (and error for a target that failed).\n";
    }
    return text + "\n" + ExitCodeRows();
}
