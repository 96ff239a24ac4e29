#pragma once
// The rules by which the setup program's elevated helper treats a name from an earlier
// version's file list (setup-files.lst in the program folder). In a program folder outside
// Program Files a standard user may have written that list and planted links in the folder, so
// every name is taken as hostile: it must be a plain relative name, and what it reaches is
// removed only when its resolved path lies inside the program folder. Plain string work, no
// file system.
#include <string_view>

// True for a name relative to the program folder that names one file below it: not empty, no
// drive or stream colon, no leading backslash, no "/", no "." or ".." component, no empty
// component, no wildcard ("*", "?" and the "<", ">", '"' that the file system also matches as
// wildcards), no "|" and no control character.
bool IsPlainListedName(std::wstring_view name);

// True when path lies strictly below folder (a path of the folder itself is not below it). Both
// are resolved final paths of the same form (GetFinalPathNameByHandleW, "\\?\C:\..."); ASCII
// letters compare without regard to case. A difference in any other letter counts as outside,
// which keeps a file rather than removing it.
bool IsBelowFolder(std::wstring_view folder, std::wstring_view path);

// True when path is folder itself or lies below it, by the same comparison.
bool IsFolderOrBelow(std::wstring_view folder, std::wstring_view path);
