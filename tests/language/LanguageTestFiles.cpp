/*
 * Locates the shipped language files for the tests, reads files as raw bytes and writes language
 * files that live as long as one object. The source folder comes from an environment variable if
 * that is set, otherwise from a climb up the folders above the test program, and
 * ShippedLanguageFolder builds on that result.
 */
#include "tests/language/LanguageTestFiles.h"
#include "base/ScopedHandle.h"

#include <windows.h>

#include <vector>

namespace {

bool FolderHoldsLanguages(const std::wstring& folder)
{
    const DWORD a = GetFileAttributesW((folder + L"\\language\\utility").c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::wstring SourceFolder()
{
    // An environment variable holds at most 32767 characters, so one more leaves room for the
    // terminator.
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetEnvironmentVariableW(L"TAVRO_SOURCE_DIR", buf.data(), static_cast<DWORD>(buf.size()));
    // On success n excludes the terminator; for a buffer that is too small it is the size needed,
    // so n < size rejects that case as well as 0 for an unset variable.
    if (n > 0 && n < buf.size()) {
        std::wstring p(buf.data(), n);
        if (p[0] == L'/') p = L"Z:" + p;
        for (wchar_t& c : p) {
            if (c == L'/') c = L'\\';
        }
        while (!p.empty() && p.back() == L'\\') p.pop_back();
        return p;
    }
    // Without the variable: look upwards from the folder of the test program.
    const DWORD m = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    std::wstring folder(buf.data(), m);
    // The first cut removes the program's file name and each later one a folder: C:\b\bin\t.exe
    // tries C:\b\bin, C:\b, then C:, and ends when no backslash is left.
    for (size_t cut = folder.rfind(L'\\'); cut != std::wstring::npos; cut = folder.rfind(L'\\')) {
        folder.resize(cut);
        if (FolderHoldsLanguages(folder)) return folder;
    }
    return std::wstring();
}

std::wstring ShippedLanguageFolder()
{
    return SourceFolder() + L"\\language\\utility";
}

std::string ReadFileBytes(const std::wstring& path)
{
    CScopedFileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsValid()) return std::string();
    std::string data;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    return data;
}

CTempLanguageFile::CTempLanguageFile(const std::wstring& content)
{
    // Keeps the names apart when two objects of one process read the same performance counter
    // value.
    static unsigned s_nCounter = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    m_strPath = std::wstring(temp) + L"tavro_lang_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(t.QuadPart) + L"_" + std::to_wstring(++s_nCounter) + L".ini";
    std::string bytes = "\xFF\xFE";
    // Low byte first, as the mark FF FE announces: L'A' (0x0041) is written as 41 00.
    for (wchar_t c : content) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    // Opened without sharing; the handle closes when the constructor ends, so the test can then
    // open the file.
    CScopedFileHandle h(
        CreateFileW(m_strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.IsValid()) {
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

CTempLanguageFile::~CTempLanguageFile()
{
    DeleteFileW(m_strPath.c_str());
}
