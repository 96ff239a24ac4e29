#pragma once
// The lines tavro-cli writes to its error output: "tavro-cli: what went wrong and what to do",
// or with --json one JSON object a line ({"exitCode": 3, "error": "..."}; a note that ends no
// command as {"note": "..."}), so that a script that asked for JSON reads its errors as JSON
// too. The runs of several targets put their target in front. No windows here.
#include <string>

// One line, ending in "\n"; target empty for a run of its own.
std::string ErrorLine(int exitCode, const std::string& message, bool json, const std::string& target = std::string());
std::string NoteLine(const std::string& message, bool json, const std::string& target = std::string());

// A line of a run's error output read back: a JSON error or note as ErrorLine and NoteLine
// write them, else a plain line (its "tavro-cli: " head taken off) as an error whose exit code
// is not known (-1).
struct ErrorLineParts {
    bool note = false;
    int exitCode = -1;
    std::string message;
};
ErrorLineParts ReadErrorLine(const std::string& line);
