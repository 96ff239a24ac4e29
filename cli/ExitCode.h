#pragma once
// The exit codes of tavro-cli, one per kind of outcome, so that a batch file can tell them
// apart (their words and help are in CliTable.h).
#include "backup/BackupResult.h"

enum CliExitCode : int {
    kExitOk = 0,           // done
    kExitFailure = 1,      // the program itself could not run (window or console set-up)
    kExitUsage = 2,        // the command line is not understood
    kExitNoController = 3, // no controller answered (no port, port busy, nothing on the line)
    kExitRefused = 4,      // a value, a file or a request was refused; nothing was sent for it
    kExitLinkLost = 5,     // the controller stopped answering after it had been found
    kExitUploadFailed = 6, // the firmware upload stopped (refusals, silence, a closed port) or did not start
    kExitFileError = 7,    // a file could not be read or written
    kExitInterrupted = 8,  // the firmware upload was stopped by Ctrl+C or Ctrl+Break
    kExitNotBack = 9,      // the upload completed, but the controller did not answer again afterwards
};

// A few words for an exit code, as the merged result of several targets names it (from the
// table of CliTable.h, which --help and docs/CLI.md are held against).
const char* ExitCodeText(int code);

// The backup and setting functions' results are handed on as exit codes.
static_assert(int(kExitOk) == int(kBackupOk) && int(kExitUsage) == int(kBackupUsage) &&
                  int(kExitRefused) == int(kBackupRefused),
              "backup results and exit codes differ");
