#pragma once
// Whole-file reads and writes for the backup and firmware files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false with error (what went wrong, in words) when it cannot be
// opened or read, or is larger than maxSize.
bool ReadWholeFile(const std::wstring& path, size_t maxSize, std::vector<uint8_t>& out, std::string& error);
// Writes bytes to path through a temporary file beside it that then replaces path, so that
// a failed write never leaves a half-written file in place of a good one.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::string& error);
