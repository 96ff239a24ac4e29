#pragma once
// CCliTargetRuns: one command on several --port targets, side by side. The command layer is
// one object per process, so each target gets a run of its own: this same program started with
// that target alone (TargetRunArguments), its output and errors taken through pipes. What the
// runs print is handed on line by line as it comes, each line headed by its target's name;
// when all have ended, one result line per target follows, and the exit code is the highest of
// theirs. With --json the runs' objects are collected instead and printed as one array, one
// element per target.
//
// The runs share this program's console, so Ctrl+C reaches each of them (an upload stops after
// its block in flight); this process only waits for them and reports.
#include "cli/CommandLine.h"
#include <string>

class CCliTargetRuns {
public:
    CCliTargetRuns() = default;
    CCliTargetRuns(const CCliTargetRuns&) = delete;
    CCliTargetRuns& operator=(const CCliTargetRuns&) = delete;

    // Returns the exit code.
    int Run(const CliRequest& request);
};
