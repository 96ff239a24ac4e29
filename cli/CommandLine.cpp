/*
 * Turns the argument list into a CliRequest, or into an error text and an exit code.
 * ParseCommandLine first walks the arguments, putting options into a local request and a bit mask
 * and collecting the rest as words. The first word then selects the command, the mask is checked
 * against that command's row in the table, and the remaining words are checked as its operands.
 * The caller's request is assigned only where kExitOk is returned, so a failed parse leaves it as
 * it was. JsonAsked reads the raw arguments on its own and so has an answer even when the parse
 * fails.
 */
#include "cli/CommandLine.h"
#include "cli/CliTable.h"
#include "cli/ExitCode.h"
#include "backup/NetworkText.h"
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    // The cast is needed because tolower is undefined for negative values other than EOF, which a
    // non-ASCII byte would give where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string SeeHelp(const std::string& command)
{
    // An empty command points to the general help, "tavro-cli --help"; "switch" gives "tavro-cli
    // switch --help".
    return " (see `tavro-cli " + (command.empty() ? std::string("--help") : command + " --help") + "`)";
}

bool OnOffWord(const std::string& word, const char* onWord, const char* offWord, bool& on)
{
    // The comparison is exact, so "ON" is refused; the output stays as it was when neither word
    // fits.
    if (word == onWord) {
        on = true;
        return true;
    }
    if (word == offWord) {
        on = false;
        return true;
    }
    return false;
}

// A recovery speaks to whatever is on the one port it is given: no search, and the technician
// confirms it (the confirmation itself names the file's model, see the command).
bool UpgradeOptionsFit(const CliRequest& request, unsigned given, std::string& error)
{
    // Upgrade's row allows --yes, so the table check lets it through and its pairing with
    // --recover has to be tested here.
    if (!request.recover) {
        if (given & kOptYes) {
            error = "--yes applies to upgrade only with --recover" + SeeHelp("upgrade");
            return false;
        }
        return true;
    }
    if (!(given & kOptPort)) {
        error = "upgrade --recover needs the port the power sequencer is on, e.g. --port COM3; it does not search" +
                SeeHelp("upgrade");
        return false;
    }
    if (given & kOptTimeout) {
        error = "--timeout does not apply to upgrade --recover: it asks the one port given for up to 10 s" +
                SeeHelp("upgrade");
        return false;
    }
    for (const LinkTarget& target : request.targets)
        if (target.kind != TargetKind::ComPort) {
            error = "upgrade --recover speaks to a boot loader on a COM port, e.g. --port COM3; a serial server's "
                    "address is not taken there" +
                    SeeHelp("upgrade");
            return false;
        }
    return true;
}

} // namespace

const char* CommandName(CliCommand command)
{
    const CliCommandInfo* info = FindCommandInfo(command);
    return info ? info->name : nullptr;
}

bool FindCommand(const std::string& name, CliCommand& command)
{
    for (const CliCommandInfo& c : CliCommandTable())
        if (name == c.name) {
            command = c.command;
            return true;
        }
    return false;
}

bool JsonAsked(const std::vector<std::string>& args)
{
    // Stops at "--" as the parser does, since what follows it is a word and not an option.
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

bool ParsePortName(const std::string& text, int& port)
{
    // Case does not matter, and the Windows device prefix is dropped before "com": \\.\COM12
    // becomes com12, then 12. The caller's port is written only when the number is within 1 to
    // 255.
    std::string t = Lower(text);
    if (t.compare(0, 4, "\\\\.\\") == 0) t = t.substr(4);
    if (t.compare(0, 3, "com") == 0) t = t.substr(3);
    int n = 0;
    if (!ParseDecimal(t, n) || n < 1 || n > 255) return false;
    port = n;
    return true;
}

int ParsePortTarget(const std::string& text, LinkTarget& target, std::string& error)
{
    int port = 0;
    // The COM port reading comes first, so a bare number from 1 to 255 is a COM port and is not
    // tried as an address.
    if (ParsePortName(text, port)) {
        target = LinkTarget();
        target.kind = TargetKind::ComPort;
        target.comPort = port;
        return kExitOk;
    }
    // Every form is ASCII: another byte is kept as one that no form holds.
    std::wstring wide;
    for (char c : text) wide += static_cast<unsigned char>(c) < 0x80 ? wchar_t(c) : L'\xFFFD';
    LinkTarget parsed;
    const TargetParse result = ParseLinkTarget(wide, parsed);
    // A text that parses as a search is no target for --port and falls through to the last error,
    // which then adds the hint to leave the option out.
    if (result == TargetParse::Ok && parsed.kind != TargetKind::Search) {
        target = parsed;
        return kExitOk;
    }
    if (result == TargetParse::NeedsPortNumber) {
        error = "--port " + text + " needs the serial server's TCP port number as well, e.g. --port " + text +
                ":4001 (or socket://" + text + ":4001, rfc2217://" + text + ":4001)";
        return kExitUsage;
    }
    error = "--port needs a COM port from COM1 to COM255 or a serial server's address, e.g. --port COM3, "
            "--port 10.0.0.5:4001, --port socket://10.0.0.5:4001 or --port rfc2217://10.0.0.5:4001";
    if (result == TargetParse::Ok) error += "; leave out --port to search every COM port";
    return kExitUsage;
}

bool TakesSeveralTargets(CliCommand command)
{
    const CliCommandInfo* info = FindCommandInfo(command);
    return info && info->severalTargets;
}

int ParseCommandLine(const std::vector<std::string>& args, CliRequest& out, std::string& error)
{
    CliRequest request;
    std::vector<std::string> words;
    unsigned given = 0;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" even "--force" is a word, so a file name may begin with a dash.
        if (optionsEnded || arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (Lower(arg) == "/debug") {
            request.debug = true; // the protocol trace reads it by itself
            continue;
        }
        if (arg == "/?") {
            help = true; // the Windows way of asking for help
            continue;
        }
        // Another argument with a leading slash is a word, so that a path such as /tmp/a.bin can
        // be given as the file.
        if (arg[0] == '/') {
            words.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only the first equals sign splits: "--log=a=b.txt" gives the name "--log" and the value
        // "a=b.txt".
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Takes the text after the equals sign or else the next argument, whatever that begins
        // with. Advancing i keeps the loop from reading the same argument again as an option or
        // word.
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        const CliOptionInfo* option = FindOptionInfo(name);
        // A switch takes no value: "--json=1" fails this test, fits no later branch and is refused
        // as unknown.
        if (option && option->flag && !hasValue) {
            request.*(option->flag) = true;
            given |= option->bit;
        } else if (name == "--port") {
            if (!takeValue()) {
                error = "--port needs a COM port from COM1 to COM255 or a serial server's address, e.g. --port COM3";
                return kExitUsage;
            }
            LinkTarget target;
            const int parsed = ParsePortTarget(value, target, error);
            if (parsed != kExitOk) return parsed;
            // The parsed targets are compared, not the texts, so COM3 and com3 count as the same
            // one.
            for (const LinkTarget& t : request.targets)
                if (t == target) {
                    error = "--port " + value + " is given twice; name each target once";
                    return kExitUsage;
                }
            request.targets.push_back(target);
            given |= kOptPort;
        } else if (name == "--timeout") {
            // The tests run left to right, so the range is looked at only once a number has been
            // read. A second --timeout replaces the first.
            if (!takeValue() || !ParseDecimal(value, request.timeoutSeconds) || request.timeoutSeconds < 1 ||
                request.timeoutSeconds > 3600) {
                error = "--timeout needs a number of seconds from 1 to 3600, e.g. --timeout 30";
                return kExitUsage;
            }
            given |= kOptTimeout;
        } else if (name == "--log") {
            // Commands that do not talk to the power sequencer leave the file empty.
            if (!takeValue() || value.empty()) {
                error = "--log needs the file to write the protocol trace to, e.g. --log trace.log";
                return kExitUsage;
            }
            request.logFile = value;
            given |= kOptLog;
        } else if (arg.size() > 1 && arg[1] != '-' && std::isdigit(static_cast<unsigned char>(arg[1]))) {
            words.push_back(arg); // a negative number: a value, judged by its command
        } else {
            error = "'" + arg + "' is not an option of tavro-cli" + SeeHelp("");
            return kExitUsage;
        }
    }

    // Options alone still make a valid request: --version gives Version, while no argument,
    // --help, or both options together give Help.
    if (words.empty()) {
        request.command = version && !help ? CliCommand::Version : CliCommand::Help;
        out = request;
        return kExitOk;
    }
    const std::string commandWord = words.front();
    words.erase(words.begin());
    // "help" has no row in the table, so it must be recognised before FindCommand would refuse it.
    if (commandWord == "help") {
        request.command = CliCommand::Help;
        if (!words.empty()) {
            CliCommand topic;
            if (!FindCommand(words.front(), topic)) {
                error = "'" + words.front() + "' is not a command of tavro-cli" + SeeHelp("");
                return kExitUsage;
            }
            request.helpTopic = words.front();
        }
        out = request;
        return kExitOk;
    }
    if (!FindCommand(commandWord, request.command)) {
        error = "'" + commandWord + "' is not a command of tavro-cli" + SeeHelp("");
        return kExitUsage;
    }
    // Answered before options and operands are checked, so "switch --help" shows the help instead
    // of an error about the missing channel.
    if (help) {
        request.helpTopic = commandWord;
        request.command = CliCommand::Help;
        out = request;
        return kExitOk;
    }
    // The row exists, since FindCommand has just matched it. For "ports --port COM3 --json" the
    // given bits are 1 + 4 = 5 and the row allows 4 + 256 = 260, which leaves 1, the bit of
    // --port.
    const unsigned extra = given & ~FindCommandInfo(request.command)->options;
    for (const CliOptionInfo& option : CliOptions())
        if (extra & option.bit) {
            error = std::string(option.name) + " does not apply to " + commandWord + SeeHelp(commandWord);
            return kExitUsage;
        }

    if (request.targets.size() > 1 && !TakesSeveralTargets(request.command)) {
        error = commandWord + " takes one --port; several are taken by show, backup, restore and upgrade" +
                SeeHelp(commandWord);
        return kExitUsage;
    }

    // The command itself is no longer among the words. "bypass" has 0 of 1 and is told what it
    // needs; "bypass on off" has 2 and is told what it takes only.
    auto expectWords = [&](size_t n, const char* form) {
        if (words.size() == n) return true;
        error = commandWord + (words.size() < n ? " needs " : " takes only ") + form + SeeHelp(commandWord);
        return false;
    };
    switch (request.command) {
    case CliCommand::Ports:
    case CliCommand::Find:
    case CliCommand::Show:
        if (!expectWords(0, "its options")) return kExitUsage;
        break;
    case CliCommand::Set: {
        // The number of words is left to ParseSettingChanges. Its usage errors get the pointer to
        // the help; another failure code is passed on with its text unchanged.
        const int result = ParseSettingChanges(words, request.changes, error);
        if (result != kExitOk) {
            if (result == kExitUsage) error += SeeHelp(commandWord);
            return result;
        }
        break;
    }
    case CliCommand::Switch:
        if (!expectWords(2, "a channel and on or off, e.g. `switch 3 on`")) return kExitUsage;
        // A number outside 1 to 8 ends with kExitRefused, unlike the usage errors around it. It is
        // judged before the second word, so "switch 9 maybe" reports the channel.
        if (!ParseDecimal(words[0], request.channel) || request.channel < 1 || request.channel > 8) {
            error = "'" + words[0] + "' is not a channel: the power sequencer has channels 1 to 8";
            return kExitRefused;
        }
        if (!OnOffWord(words[1], "on", "off", request.on)) {
            error = "'" + words[1] + "' is neither on nor off: write `switch " + words[0] + " on` or `switch " +
                    words[0] + " off`";
            return kExitUsage;
        }
        break;
    case CliCommand::Bypass:
        if (!expectWords(1, "on or off, e.g. `bypass on`")) return kExitUsage;
        if (!OnOffWord(words[0], "on", "off", request.on)) {
            error = "'" + words[0] + "' is neither on nor off: write `bypass on` or `bypass off`";
            return kExitUsage;
        }
        break;
    case CliCommand::Run:
        if (!expectWords(1, "start or stop, e.g. `run start`")) return kExitUsage;
        if (!OnOffWord(words[0], "start", "stop", request.on)) {
            error = "'" + words[0] + "' is neither start nor stop: write `run start` or `run stop`";
            return kExitUsage;
        }
        break;
    case CliCommand::FactoryReset:
        if (!expectWords(0, "only --yes")) return kExitUsage;
        // The table only allows --yes; this test makes it required.
        if (!request.yes) {
            error = "factory-reset sets every setting of the power sequencer back to the factory values; "
                    "confirm with `tavro-cli factory-reset --yes` (a backup first keeps the current ones)";
            return kExitUsage;
        }
        break;
    case CliCommand::Backup:
    case CliCommand::Restore:
    case CliCommand::Upgrade:
        if (!expectWords(1, request.command == CliCommand::Upgrade ? "one firmware file, e.g. `upgrade FILE.bin`"
                                                                   : "one file name"))
            return kExitUsage;
        request.file = words[0];
        if (request.command == CliCommand::Upgrade && !UpgradeOptionsFit(request, given, error)) return kExitUsage;
        // Only a dry run has a JSON answer: a restore reports its writes as they are acknowledged.
        if (request.command == CliCommand::Restore && request.json && !request.dryRun) {
            error = "--json applies to restore only with --dry-run" + SeeHelp("restore");
            return kExitUsage;
        }
        break;
    // Neither reaches this switch: both are returned earlier, and FindCommand has no row that
    // would yield them.
    case CliCommand::Help:
    case CliCommand::Version:
        break;
    }
    out = request;
    return kExitOk;
}
