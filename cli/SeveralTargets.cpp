#include "cli/SeveralTargets.h"
#include "cli/CliTable.h"

std::string TargetText(const LinkTarget& target)
{
    // Every target's name is ASCII.
    std::string text;
    for (wchar_t c : target.Name()) text += c < 0x80 ? char(c) : '?';
    return text;
}

std::vector<std::string> TargetRunArguments(const CliRequest& request, const LinkTarget& target)
{
    std::vector<std::string> args = {CommandName(request.command), "--port", TargetText(target)};
    if (request.timeoutSeconds > 0) {
        args.push_back("--timeout");
        args.push_back(std::to_string(request.timeoutSeconds));
    }
    for (const CliOptionInfo& option : CliOptions())
        if (option.flag && request.*(option.flag)) args.push_back(option.name);
    if (request.debug) args.push_back("/debug");
    if (!request.logFile.empty()) {
        // Each run writes its own log, named as its backup file would be.
        args.push_back("--log");
        args.push_back(TargetFileName(request.logFile, target));
    }
    if (!request.file.empty()) {
        args.push_back("--");
        args.push_back(request.command == CliCommand::Backup ? TargetFileName(request.file, target) : request.file);
    }
    return args;
}

std::string TargetFileName(const std::string& file, const LinkTarget& target)
{
    std::string name;
    for (char c : TargetText(target)) {
        const bool unfit =
            static_cast<unsigned char>(c) < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos;
        name += unfit ? '_' : c;
    }
    const size_t folderEnd = file.find_last_of("\\/:");
    const size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    size_t dot = file.rfind('.');
    // A dot that begins the file name (".tavro") or stands in the folder part is no extension's.
    if (dot == std::string::npos || dot <= nameStart) dot = file.size();
    return file.substr(0, dot) + "-" + name + file.substr(dot);
}

std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    // Backslashes are plain except before a quote: there each one is doubled and the quote
    // escaped; those before the closing quote are doubled as well.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}
