#include "tests/install/ScreenshotManifest.h"

namespace {

constexpr size_t kFields = 6;

std::wstring Escaped(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\':
            out += L"\\\\";
            break;
        case L'\t':
            out += L"\\t";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool Unescaped(const std::wstring& field, std::wstring& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != L'\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
        case L'\\':
            out += L'\\';
            break;
        case L't':
            out += L'\t';
            break;
        case L'n':
            out += L'\n';
            break;
        case L'r':
            out += L'\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

std::vector<std::wstring> Split(const std::wstring& line, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t end; (end = line.find(separator, start)) != std::wstring::npos; start = end + 1)
        parts.push_back(line.substr(start, end - start));
    parts.push_back(line.substr(start));
    return parts;
}

} // namespace

std::wstring CScreenshotManifest::Line(const Entry& entry)
{
    return Escaped(entry.picture) + L'\t' + Escaped(entry.language) + L'\t' + Escaped(entry.page) + L'\t' +
           Escaped(entry.key) + L'\t' + Escaped(entry.form) + L'\t' + Escaped(entry.text);
}

std::vector<CScreenshotManifest::Entry> CScreenshotManifest::Parse(const std::wstring& text,
                                                                   std::vector<std::wstring>& errors)
{
    std::vector<Entry> entries;
    const std::vector<std::wstring> lines = Split(text, L'\n');
    for (size_t n = 0; n < lines.size(); ++n) {
        std::wstring line = lines[n];
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty() || line[0] == L'#') continue;
        const std::wstring where = L"line " + std::to_wstring(n + 1) + L": ";
        const std::vector<std::wstring> raw = Split(line, L'\t');
        if (raw.size() != kFields) {
            errors.push_back(where + std::to_wstring(raw.size()) + L" fields instead of 6");
            continue;
        }
        std::wstring field[kFields];
        bool ok = true;
        for (size_t i = 0; i < kFields && ok; ++i) {
            ok = Unescaped(raw[i], field[i]) && (i == kFields - 1 || !field[i].empty());
        }
        if (!ok) {
            errors.push_back(where + L"an empty field or an unknown escape");
            continue;
        }
        entries.push_back({field[0], field[1], field[2], field[3], field[4], field[5]});
    }
    return entries;
}
