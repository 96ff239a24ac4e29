#pragma once
// What the crash and support-log tests need around a program under test: a support folder of
// their own, a fault injected into a running program (there is no crash switch in the
// programs), and the checks of the report it leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Points LOCALAPPDATA of this process, and so of the programs it starts, at a fresh empty
// folder in the temporary folder; returns the support folder the programs will use in it.
std::wstring UseFreshLocalAppData(const std::wstring& name);

// Makes one thread of the process fault: a new thread that starts where no code is (address
// 0x10, in the never-mapped first page). The thread's id in threadId.
bool FaultThreadOf(HANDLE process, DWORD& threadId);

// The files in folder whose names begin with prefix and end with suffix.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& prefix, const std::wstring& suffix);

// A file's bytes (empty when it cannot be read).
std::string ReadWholeFile(const std::wstring& path);

// The texts of a support log's lines, each with its time stamp taken off; a line without one is
// kept with "<no time stamp> " before it.
std::vector<std::string> StampedLogTexts(const std::wstring& path);

// Starts commandLine without a window, its standard output and error written to outputFile
// (made anew). False, with nothing started, when the file or the process cannot be made.
bool StartWithOutputTo(std::wstring commandLine, const std::wstring& outputFile, PROCESS_INFORMATION& pi);

// The dump is a minidump that dbghelp reads: its signature, an exception stream with this
// exception code raised in threadId, and a thread list and module list that hold it.
::testing::AssertionResult IsReadableDump(const std::wstring& path, DWORD exceptionCode, DWORD threadId);
