#pragma once
// The lookup of a switch or a name= value among the program's arguments, without any
// window: the rules behind GetCommandLineOption, over a list of arguments given by the
// caller (the arguments after the program name), and the split of a command line into them.
//
//  - Name and each argument are compared as upper-case copies, each cut to
//    kOptionCompareChars - 1 characters.
//  - A name ending in '=' matches an argument that contains it anywhere; the value is the
//    argument with its first (length of name + 1) characters skipped: one switch
//    character, the name, then the value ("/ip=10.0.0.1" for "ip=" gives "10.0.0.1").
//    An argument too short for that skip gives the empty value.
//  - Any other name matches an argument equal to it; the value is the name as passed.
//  - The first matching argument wins; without a match the value is the default (the
//    empty string for a null default).
#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kOptionCompareChars = 8192;

// The arguments of a command line after the program's path, split as CommandLineToArgvW
// splits them (so that the program needs no shell32 to start): the path ends at the next
// quote when it starts with one, else at the next blank; blanks (space, tab) outside quotes
// part the arguments; 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote; a quote closing a quoted
// part followed by another quote gives a literal quote; other backslashes stay as they are.
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine);

// Returns the value found (see above). A null name matches nothing.
std::wstring FindCommandLineOption(const std::vector<std::wstring>& args, const wchar_t* name, const wchar_t* def);

// The trace flag that these arguments give: 1 when the switch "/debug" (any letter case)
// is among them, else 0.
int TraceFlagFromArguments(const std::vector<std::wstring>& args);
