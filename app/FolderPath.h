#pragma once
// The folders that creating a path needs, in creation order, without any window.
#include <cstddef>
#include <string>
#include <vector>

// Longest path (in characters) whose folders are created.
constexpr size_t kMaxFolderPathChars = 255;

// For each "\" or "/" of path that is not its first character and does not follow a ":",
// the text before it; then the whole path. A path longer than kMaxFolderPathChars gives
// no steps at all: nothing of it is created rather than a cut-off folder that nobody
// asked for. An empty path gives no steps.
std::vector<std::wstring> FolderPathSteps(const std::wstring& path);
