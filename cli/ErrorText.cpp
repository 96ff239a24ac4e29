#include "cli/ErrorText.h"
#include "backup/SettingsJson.h"

namespace {

constexpr const char kHead[] = "tavro-cli: ";

std::string Plain(const std::string& message, const std::string& target)
{
    return kHead + (target.empty() ? std::string() : target + ": ") + message + "\n";
}

} // namespace

std::string ErrorLine(int exitCode, const std::string& message, bool json, const std::string& target)
{
    if (!json) return Plain(message, target);
    Json j;
    if (!target.empty()) j["target"] = target;
    if (exitCode >= 0) j["exitCode"] = exitCode;
    j["error"] = message;
    return DumpJson(j, -1) + "\n";
}

std::string NoteLine(const std::string& message, bool json, const std::string& target)
{
    if (!json) return Plain(message, target);
    Json j;
    if (!target.empty()) j["target"] = target;
    j["note"] = message;
    return DumpJson(j, -1) + "\n";
}

ErrorLineParts ReadErrorLine(const std::string& line)
{
    ErrorLineParts parts;
    const Json j = line.empty() || line[0] != '{' ? Json() : Json::parse(line, nullptr, false);
    if (j.is_object()) {
        const auto error = j.find("error");
        const auto note = j.find("note");
        if (error != j.end() && error->is_string()) {
            parts.message = error->get<std::string>();
            const auto code = j.find("exitCode");
            if (code != j.end() && code->is_number_integer()) parts.exitCode = code->get<int>();
            return parts;
        }
        if (note != j.end() && note->is_string()) {
            parts.note = true;
            parts.message = note->get<std::string>();
            return parts;
        }
    }
    parts.message = line.compare(0, sizeof kHead - 1, kHead) == 0 ? line.substr(sizeof kHead - 1) : line;
    return parts;
}
