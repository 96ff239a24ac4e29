#pragma once
// The command line of tavro-cli: a command, its words and its options, read into one
// request. No windows here: the program converts its wide arguments to UTF-8 first.
//
//   tavro-cli <command> [words...] [--port TARGET]... [--timeout S] [--json] [--yes] [--force]
//             [--no-wait] [--recover] [--dry-run] [--log FILE]
//
// The commands and which options each takes are the table's (cli/CliTable.h).
// A target is a COM port ("COM5", "com5", "5") or a serial server's address ("host:port",
// "socket://host:port", "rfc2217://host:port"). show, backup, restore and upgrade take several
// --port values (each target once); the other commands one.
//
// Options may stand anywhere after the program name, as "--name value" or "--name=value";
// "--" ends the options (a file name that begins with "--" follows it). "/debug" is the
// protocol trace switch of the whole system; it is left to the trace and ignored here.
// "-h", "--help" and "/?" ask for the help of the command they follow.
#include "backup/SettingChange.h"
#include "protocol/LinkTarget.h"
#include <string>
#include <vector>

enum class CliCommand {
    Help,
    Version,
    Ports,
    Find,
    Show,
    Set,
    Switch,
    Bypass,
    Run,
    FactoryReset,
    Backup,
    Restore,
    Upgrade
};

struct CliRequest {
    CliCommand command = CliCommand::Help;
    std::string helpTopic;           // Help: the command asked about; empty for the overview
    std::vector<LinkTarget> targets; // --port, in the order given; empty: search like Connect
    int timeoutSeconds = -1;         // --timeout: keep searching this long; -1 one pass
    bool json = false;
    bool yes = false;
    bool force = false;
    bool noWait = false;                // upgrade: do not wait for the controller to come back
    bool recover = false;               // upgrade: speak to the boot loader on --port directly
    bool dryRun = false;                // restore: print the writes, send none
    std::vector<SettingChange> changes; // set
    int channel = 0;                    // switch: 1 to 8
    bool on = false;                    // switch on, bypass on, run start
    std::string file;                   // backup, restore, upgrade
    bool debug = false;                 // "/debug" was given (handed on to the runs per target)
    std::string logFile;                // --log: the protocol trace into this file, with times

    // The one target of a run: the first --port, or the search when none was given.
    LinkTarget Target() const { return targets.empty() ? LinkTarget() : targets.front(); }
};

// Returns 0, kExitUsage or kExitRefused (a value out of range), with error saying why and
// what to write instead.
int ParseCommandLine(const std::vector<std::string>& args, CliRequest& out, std::string& error);

// Whether the command line asks for JSON output ("--json" before any "--"), so that even an
// error in reading it is told as JSON.
bool JsonAsked(const std::vector<std::string>& args);

// "ports", "factory-reset", ...; null for Help and Version.
const char* CommandName(CliCommand command);
bool FindCommand(const std::string& name, CliCommand& command);

// "COM5", "com5", "5" or "\\.\COM5": a port number from 1 to 255.
bool ParsePortName(const std::string& text, int& port);

// A --port value: a COM port as ParsePortName reads it, or a serial server's address as
// ParseLinkTarget reads it (not "SERIAL": leaving out --port searches). Returns 0, or
// kExitUsage with error saying what to write instead (a bare address: that it needs a port
// number).
int ParsePortTarget(const std::string& text, LinkTarget& target, std::string& error);
// The commands that take several --port values, one run per target side by side.
bool TakesSeveralTargets(CliCommand command);
