#include "base/LogFile.h"
#include "base/CriticalSectionLock.h"
#include "base/Utf8Text.h"

#include <windows.h>

#include <cstdio>

namespace {

std::string TimeStamp()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return text;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

CLogFile::CLogFile(const std::wstring& path, uint64_t maxBytes, int keptFiles)
    : m_strPath(path), m_nMaxBytes(maxBytes < 256 ? 256 : maxBytes), m_nKeptFiles(keptFiles < 1 ? 1 : keptFiles)
{
}

CLogFile::~CLogFile()
{
    CCriticalSectionLock hold(m_lock);
    for (const auto& pending : m_pending)
        if (!pending.second.empty()) WriteLine(pending.second);
}

std::wstring CLogFile::RotatedPath(const std::wstring& path, int n)
{
    return path + L"." + std::to_wstring(n);
}

bool CLogFile::Open(DWORD* error)
{
    CCriticalSectionLock hold(m_lock);
    const bool ok = Begin();
    if (error) *error = ok ? ERROR_SUCCESS : GetLastError();
    return ok;
}

void CLogFile::Write(const wchar_t* text)
{
    if (!text || !*text) return;
    CCriticalSectionLock hold(m_lock);
    std::wstring& pending = m_pending[GetCurrentThreadId()];
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'\n') {
            WriteLine(pending);
            pending.clear();
        } else if (*p != L'\r') {
            pending += *p;
        }
    }
    if (pending.empty()) m_pending.erase(GetCurrentThreadId());
}

void CLogFile::WriteLine(const std::wstring& line)
{
    if (!m_file.IsValid()) return;
    std::string bytes = TimeStamp() + Utf8FromWide(line) + "\r\n";
    // A line longer than the whole bound is cut, so that one line never outgrows a file.
    if (bytes.size() > m_nMaxBytes) {
        size_t cut = static_cast<size_t>(m_nMaxBytes) - 2;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut; // not inside a character
        bytes = bytes.substr(0, cut) + "\r\n";
    }
    if (m_nSize + bytes.size() > m_nMaxBytes && !Begin()) return;
    DWORD written = 0;
    if (WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) m_nSize += written;
}

bool CLogFile::Begin()
{
    m_file.Reset();
    m_nSize = 0;
    if (m_nKeptFiles > 1 && Exists(m_strPath)) {
        // The oldest goes first, then each moves up by one.
        DeleteFileW(RotatedPath(m_strPath, m_nKeptFiles - 1).c_str());
        for (int n = m_nKeptFiles - 2; n >= 1; --n)
            MoveFileExW(RotatedPath(m_strPath, n).c_str(), RotatedPath(m_strPath, n + 1).c_str(),
                        MOVEFILE_REPLACE_EXISTING);
        MoveFileExW(m_strPath.c_str(), RotatedPath(m_strPath, 1).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // Others may read the log while it is written (a support engineer's viewer, the tests).
    m_file.Reset(CreateFileW(m_strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return m_file.IsValid();
}
