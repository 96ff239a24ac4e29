#pragma once
// The folder of the support log and of the crash reports: the user's local application data,
// then the company's and the program's names (those of its registry key), then "Logs". Per
// user and local: every user may write there, the files are of this machine, and the program
// folder is never written to (users may not, and an installer replaces it).
#include <string>

// The folder, without trailing backslash; empty when the user's local application data
// folder is not known.
std::wstring SupportFolder();

// Creates the folder and every missing one above it; true when it exists afterwards.
bool CreateFolderTree(const std::wstring& folder);
