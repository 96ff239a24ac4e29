/*
 * Collects a path's prefixes in one left-to-right scan, so parents precede children.
 */
#include "app/FolderPath.h"

std::vector<std::wstring> FolderPathSteps(const std::wstring& path)
{
    std::vector<std::wstring> steps;
    if (path.empty() || path.size() > kMaxFolderPathChars)
        return steps;
    for (size_t i = 1; i < path.size(); ++i)
    {
        // C:\a\b yields C:\a here, then the whole path below; C: alone is skipped.
        if ((path[i] == L'\\' || path[i] == L'/') && path[i - 1] != L':')
            steps.push_back(path.substr(0, i));
    }
    steps.push_back(path);
    return steps;
}
