#pragma once
// CConsole: the program's standard output and error output. Text is UTF-8 inside the
// program; a real console gets it as UTF-16 (WriteConsoleW), a pipe or a file gets the
// UTF-8 bytes, so that batch files and tests can read what the program says.
#include <string>

class CConsole {
public:
    static void Out(const std::string& text);
    static void Err(const std::string& text);
    // What went wrong and what to do, and a note that ends nothing, as ErrorLine and NoteLine
    // write them: in JSON once SetJson(true) was called.
    static void Error(int exitCode, const std::string& message);
    static void Note(const std::string& message);
    // Set once, by wmain, before anything is printed.
    static void SetJson(bool json);
    // Standard output is a console window (not redirected).
    static bool IsOutConsole();
    // A progress line: redrawn in place on a console; otherwise written as its own line, so
    // a log shows it (the caller decides how often).
    static void Progress(const std::string& line, bool last);
};
