#pragma once
// Runs the real tavro-cli.exe ($TAVRO_BUILD_DIR/program) as a child process, as a batch file
// would, and collects its exit code, standard output and error output.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

struct CliResult {
    bool started = false;
    bool finished = false; // ended by itself within the time allowed (else it was killed)
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
    DWORD elapsedMs = 0;
    std::string Describe() const; // for failure messages
};

class CCliProcess {
public:
    // The program file, or empty when TAVRO_BUILD_DIR is not set.
    static std::wstring ProgramPath();
    static CliResult Run(const std::vector<std::wstring>& args, DWORD timeoutMs = 60000);
    // As Run; once interruptWhen() holds (asked every 10 ms) the child is interrupted once as
    // its console's Ctrl+Break handler does it: kMsgInterrupt posted to its session window.
    // (Wine delivers no console control event to another process, so the system's own
    // delivery is left to the handler's test.)
    static CliResult RunAndInterrupt(const std::vector<std::wstring>& args, const std::function<bool()>& interruptWhen,
                                     DWORD timeoutMs = 60000);
    // The DOS path of a fresh file name in the temporary folder.
    static std::wstring TempFile(const wchar_t* name);
};
