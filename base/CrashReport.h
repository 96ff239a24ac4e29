#pragma once
// CCrashReport: what an unhandled exception leaves for support. Each program installs it
// first thing; when an exception reaches no handler, in any thread, it writes a minidump and
// a short text beside the support log (SupportFolder), tells the user where they are through
// the program's notice (a message box, the error output), and the process ends with the
// exception's code.
//
// A C++ exception that nothing catches ends in std::terminate, not in the system's handler:
// the report is written there as well, with the code kUncaughtCppException and the context
// of the terminating call, and the process ends with that code.
//
// The dump is written by a thread of its own: the faulting thread may have run out of stack.
// dbghelp is loaded only then, from the system folder; the folder and the names are settled
// at installation, so that the fault itself runs as little code as it can. One report per
// process: a second faulting thread waits for the first one's report to end the process.
#include <windows.h>

#include <string>

class CCrashReport {
public:
    // Tells the user the paths of the dump and of the text (either is empty when it could
    // not be written). Runs on the faulting thread.
    typedef void (*Notice)(const std::wstring& dumpPath, const std::wstring& textPath);

    // program: the name the files begin with ("TavroUtility"); version: the version text
    // put into the text. Both are copied.
    static void Install(const wchar_t* program, const char* version, Notice notice);

    // The exception code of a report for an uncaught C++ exception (a customer code: bit 29).
    static constexpr DWORD kUncaughtCppException = 0xE0435050;

    // The report for one exception, as the handler writes it; the paths of what was
    // written (empty for what was not).
    static void Write(EXCEPTION_POINTERS* exception, std::wstring& dumpPath, std::wstring& textPath);

private:
    static LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception);
    [[noreturn]] static void OnTerminate();
    // Writes the report and tells the user, once per process.
    static void Report(EXCEPTION_POINTERS* exception);
};
