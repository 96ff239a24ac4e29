#pragma once
// What the backup file and setting change functions return. The numbers are tavro-cli's exit
// codes for the same outcomes (cli/ExitCode.h), so that the console companion can hand them on
// as they are.
enum BackupResult : int {
    kBackupOk = 0,      // done
    kBackupUsage = 2,   // words that name no setting, or a setting without its value
    kBackupRefused = 4, // a value, a file or a change was refused; nothing is to be written
};
