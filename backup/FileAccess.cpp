/*
 * Moves whole files between disk and memory, all or nothing: the caller's buffer or the target
 * file is replaced only after each step has succeeded. Failures come back as a phrase that callers
 * put into a longer message.
 */
#include "backup/FileAccess.h"
#include "backup/TextConvert.h"
#include "base/ScopedHandle.h"
#include <windows.h>

bool ReadWholeFile(const std::wstring& path, size_t maxSize, std::vector<uint8_t>& out, std::string& error)
{
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        error = "cannot open it: " + LastErrorUtf8();
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        error = "cannot take its size: " + LastErrorUtf8();
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxSize) {
        error = "it is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
    size_t at = 0;
    while (at < data.size()) {
        DWORD got = 0;
        if (!ReadFile(file, data.data() + at, static_cast<DWORD>(data.size() - at), &got, nullptr)) {
            error = "cannot read it: " + LastErrorUtf8();
            return false;
        }
        // End of file before the expected size: the file has shrunk since its size was taken,
        // which the check below reports.
        if (got == 0) break;
        at += got;
    }
    if (at != data.size()) {
        error = "it changed while it was read";
        return false;
    }
    out.swap(data);
    return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::string& error)
{
    const std::wstring temporary = path + L".tmp";
    {
        // The inner block closes the handle before the move; a file open without sharing could not
        // be renamed.
        CScopedHandle file(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            error = "cannot create it: " + LastErrorUtf8();
            return false;
        }
        DWORD written = 0;
        // Flushed before the rename, so the data is on disk before the old file is given up.
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size() || !FlushFileBuffers(file)) {
            error = "cannot write it: " + LastErrorUtf8();
            // Closed first, because the open handle would block the deletion.
            file.Close();
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot put it in place: " + LastErrorUtf8();
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
