#pragma once
// CLogFile: a text log of bounded size. Every line is written whole, headed by the local time
// to the millisecond ("2027-01-04 09:15:02.125 "), in UTF-8 with CRLF, and is handed to the
// system with its write, unbuffered in the process: a log that ends with a crash of the
// program keeps every line before it.
//
// Text may come in pieces from several threads at once: each thread's pieces are gathered
// until its line break, so lines of two threads never mix. When the next line would take the
// file past its bound, the file is rotated: path.1 becomes path.2 and so on, the oldest goes,
// path becomes path.1 and a new path is begun. Opening rotates as well, so each run has its
// own file; keptFiles files are kept at most, the current one included.
//
// Write may be called from any thread; Open and the destructor by the owner while no Write runs.
#include "base/CriticalSection.h"
#include "base/ScopedHandle.h"

#include <cstdint>
#include <map>
#include <string>

class CLogFile {
public:
    static constexpr uint64_t kDefaultMaxBytes = 1024 * 1024;
    static constexpr int kDefaultKeptFiles = 5;

    explicit CLogFile(const std::wstring& path, uint64_t maxBytes = kDefaultMaxBytes,
                      int keptFiles = kDefaultKeptFiles);
    ~CLogFile(); // writes the unfinished lines as they are
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Rotates a file left by an earlier run and begins a new one; false (with the system's
    // error code) when it cannot be created, and nothing is written then.
    bool Open(DWORD* error = nullptr);
    void Write(const wchar_t* text);

    const std::wstring& Path() const { return m_strPath; }
    // The nth older file: path + "." + n.
    static std::wstring RotatedPath(const std::wstring& path, int n);

private:
    // Both under m_lock.
    void WriteLine(const std::wstring& line);
    bool Begin();

    const std::wstring m_strPath;
    const uint64_t m_nMaxBytes;
    const int m_nKeptFiles;
    CCriticalSection m_lock;
    CScopedFileHandle m_file;                // under m_lock
    uint64_t m_nSize = 0;                    // bytes in the current file, under m_lock
    std::map<DWORD, std::wstring> m_pending; // each thread's unfinished line, under m_lock
};
