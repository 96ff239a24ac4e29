#pragma once
// One command on several targets runs once per target, each run a process of its own (the
// command layer is one object per process), started with the arguments below; the parent
// merges what the runs print. Pure logic without windows.h.
#include "cli/CommandLine.h"
#include <string>
#include <vector>

// The arguments of the run on one target: the command, that target alone as --port, the
// options of the request, and its file (for backup the target's own, TargetFileName) after
// "--", so that no file name is read as an option.
std::vector<std::string> TargetRunArguments(const CliRequest& request, const LinkTarget& target);

// The backup file of one target: the target's name put before the file name's extension, each
// character a file name cannot hold (\ / : * ? " < > | and control characters) written as '_':
// "site.tavro" and COM3 give "site-COM3.tavro", 10.0.0.5:4001 gives "site-10.0.0.5_4001.tavro",
// "backup" gives "backup-COM3". The folder stays as given.
std::string TargetFileName(const std::string& file, const LinkTarget& target);

// A target's name as the runs print it ("COM3", "10.0.0.5:4001", "rfc2217://server:4001").
std::string TargetText(const LinkTarget& target);

// One argument of a Windows command line, quoted so that the program's start-up code reads it
// back as exactly this one argument, whatever quotes, backslashes and blanks it holds.
std::wstring QuoteArgument(const std::wstring& argument);
