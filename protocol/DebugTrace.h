#pragma once
// The debug trace of every layer and the lookup of command-line options.
//
// Tracing is on when the program was started with the switch "/debug" (any letter case,
// exactly that argument). The flag is settled on the first call and kept for the life of
// the process: -1 not yet known, 0 off, 1 on. Trace text goes to the debugger output
// (OutputDebugStringW); callers supply the "\n".
//
// A support log file may take the same text as well (SetTraceLogFile). It is a second place
// for the lines, not a second switch: the flag still says only whether "/debug" was given,
// and everything else that depends on it (the settings page shows every section) stays as
// without the log.
//
// DebugTrace may be called from any thread (the keep-alive traces on the transmit thread).
// Its format strings come from the program's own code only, never from outside input.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Characters DebugTrace formats at most, terminator included; longer output is cut.
constexpr size_t kTraceChars = 8192;
// Characters GetCommandLineOption writes at most through its three-argument form,
// terminator included: the size of the smallest buffer a caller passes (the "ip=" value).
constexpr size_t kCommandLineOptionChars = 296;

class CLogFile;

// Formats by the printf conventions for wide characters and writes the text to the
// debugger output when tracing is on, and to the log file when one is set. Returns the
// flag (0 or 1). A null format only settles and returns the flag.
int DebugTrace(const wchar_t* format, ...);

// The log file that takes every trace text from now on, beside the debugger output; null
// ends that. A write under way on another thread finishes with the file it began with (the
// file is shared, so it stays open until then).
void SetTraceLogFile(std::shared_ptr<CLogFile> log);
// Whether trace text is written anywhere: tracing is on or a log file is set. Callers that
// build a trace line from many writes ask this first.
bool IsTraceWritten();

// Looks up name among the program's arguments (rules in base/CommandLineOption.h)
// and copies the value to out, cut to outChars - 1 characters and always terminated.
// out may be null (nothing is written). Returns the length in characters of what was
// copied (of the value, cut to kOptionCompareChars - 1, when out is null).
int GetCommandLineOption(wchar_t* out, size_t outChars, const wchar_t* name, const wchar_t* def);
// The same into a buffer of at least kCommandLineOptionChars characters.
int GetCommandLineOption(wchar_t* out, const wchar_t* name, const wchar_t* def);

// Test hooks.
// Where trace text goes instead of the debugger output; null restores the debugger
// output. Returns the previous sink. The sink may be called from any thread.
typedef void (*DebugTraceSink)(const wchar_t* text);
DebugTraceSink SetDebugTraceSink(DebugTraceSink sink);
// Forces the trace flag; -1 makes the next call settle it again from the arguments.
void SetDebugTraceFlag(int flag);
// Arguments used instead of the process's own (those after the program name); null
// restores the process's own. The list must outlive its use.
void SetCommandLineArgumentsForTesting(const std::vector<std::wstring>* args);
