#pragma once
// The Unix /proc files of the processes under Wine, read from the Windows side through the
// Z: drive: the test probes and the benchmark read processor time, switches and memory there.
#include <functional>
#include <string>
#include <vector>

// The whole content of a small file (the /proc files report no size), at most 8 MiB; empty
// when it cannot be opened.
std::string ReadSmallFile(const std::string& path);

// Fields after the command name of a /proc/<pid>/stat line (the name may hold spaces and
// brackets); [0] is the state, field 3 of the line.
std::vector<std::string> StatFields(const std::string& stat);

// The Unix process id of the newest process (by start time) whose command line (its arguments,
// each ended by '\0') passes the test, of this process's Wine prefix (WINEPREFIX) when it has
// one; 0 when there is none.
int NewestProcessOfPrefix(const std::function<bool(const std::string& commandLine)>& test);
