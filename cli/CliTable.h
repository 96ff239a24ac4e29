#pragma once
// The one table of tavro-cli: its commands, the options each takes, the fields of their JSON
// output and the exit codes. The command line is read from it, --help is made from it, and the
// help-table test holds docs/CLI.md against it, so that a command, an option, a field or an
// exit code cannot be known to one of them and missing from another. No windows here.
#include "cli/CommandLine.h"
#include <string>
#include <vector>

enum CliOptionBit : unsigned {
    kOptPort = 1,
    kOptTimeout = 2,
    kOptJson = 4,
    kOptYes = 8,
    kOptForce = 16,
    kOptNoWait = 32,
    kOptRecover = 64,
    kOptDryRun = 128,
    kOptLog = 256,
};
constexpr unsigned kOptLink = kOptPort | kOptTimeout | kOptLog;

struct CliOptionInfo {
    unsigned bit;
    const char* name;       // "--port"
    const char* value;      // the name of its value ("TARGET"); null for a switch
    bool CliRequest::*flag; // the field a switch sets; null for an option with a value
    const char* help;       // its help, lines separated by '\n'
};

struct CliJsonField {
    const char* name;
    const char* meaning; // lines separated by '\n'
};

struct CliCommandInfo {
    CliCommand command;
    const char* name;
    const char* synopsis;           // the overview's left column: "switch N on|off"
    const char* summary;            // the overview's right column, lines separated by '\n'
    const char* usage;              // what follows "tavro-cli " in its usage, one form a line
    const char* description;        // the paragraph of its help
    unsigned options;               // the CliOptionBit values it takes
    bool severalTargets;            // several --port values: one run per target, side by side
    std::vector<CliJsonField> json; // the fields of its --json object; empty without --json
};

struct CliExitInfo {
    int code;
    const char* word; // a few words, as the merged result of several targets names it
    const char* help; // the line of --help
};

const std::vector<CliOptionInfo>& CliOptions();
const std::vector<CliCommandInfo>& CliCommandTable();
const std::vector<CliExitInfo>& CliExitCodes();
// The fields of the JSON object that stands for an error on the error output (with --json).
const std::vector<CliJsonField>& CliErrorFields();

// The row of a command or an option; null when there is none.
const CliCommandInfo* FindCommandInfo(CliCommand command);
const CliOptionInfo* FindOptionInfo(const std::string& name);
