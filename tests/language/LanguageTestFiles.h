#pragma once
// Files for the language tests: the source folder of the shipped language files and
// temporary language files written for one test.
#include <string>

// The repository's folder as a Windows path: TAVRO_SOURCE_DIR (a Unix path, seen through
// drive Z:), else the first folder above the test program that holds language\utility.
std::wstring SourceFolder();
// "<source>\language\utility"
std::wstring ShippedLanguageFolder();
// The whole file, or empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// A language file in the temporary folder with the given content (written as UTF-16LE
// with a byte-order mark), removed again with the object.
class CTempLanguageFile {
public:
    explicit CTempLanguageFile(const std::wstring& content);
    ~CTempLanguageFile();
    CTempLanguageFile(const CTempLanguageFile&) = delete;
    CTempLanguageFile& operator=(const CTempLanguageFile&) = delete;
    const std::wstring& Path() const { return m_strPath; }

private:
    std::wstring m_strPath;
};
