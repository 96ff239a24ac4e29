// The guide's pictures against the program as it is now: every picture that the user guide
// (README.md's section "User guide") shows has its entries in docs/screenshots/manifest.txt,
// and every text recorded there is what the shipped language file gives for its key, read as
// the program reads it. A language text changed after its pictures were taken fails here:
// take them again with scripts/screenshots.sh.
#include "tests/install/ScreenshotManifest.h"
#include "tests/language/LanguageTestFiles.h"
#include "tests/support/TestText.h"
#include "text/LangText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Entry = CScreenshotManifest::Entry;

std::wstring ReadUtf8(const std::wstring& path)
{
    return Widen(ReadFileBytes(path));
}

bool FileExists(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The pictures of docs/screenshots that the user guide shows, by file name.
std::set<std::wstring> GuidePictures(const std::wstring& readme)
{
    std::set<std::wstring> pictures;
    const std::wstring start = L"\n## User guide", folder = L"](docs/screenshots/";
    const size_t begin = readme.find(start);
    if (begin == std::wstring::npos) return pictures;
    const size_t end = readme.find(L"\n## ", begin + start.size());
    const std::wstring guide = readme.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
    for (size_t at = guide.find(folder); at != std::wstring::npos; at = guide.find(folder, at + 1)) {
        const size_t name = at + folder.size(), close = guide.find(L')', name);
        if (close != std::wstring::npos) pictures.insert(guide.substr(name, close - name));
    }
    return pictures;
}

// True when the fixed parts of the pattern stand in the text in their order: the holes are
// the directives that the program fills in ("%s", "%d", "%2d", "%-5u"); "%%" is a percent sign.
bool FitsPattern(const std::wstring& text, const std::wstring& pattern)
{
    std::vector<std::wstring> parts(1);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') {
            parts.back() += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
            parts.back() += L'%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && std::wstring(L"-0+ ").find(pattern[j]) != std::wstring::npos) ++j;
        while (j < pattern.size() && pattern[j] >= L'0' && pattern[j] <= L'9') ++j;
        if (j < pattern.size() && std::wstring(L"sdiu").find(pattern[j]) != std::wstring::npos) {
            parts.emplace_back();
            i = j;
        } else {
            parts.back() += L'%';
        }
    }
    if (parts.size() == 1) return text == parts[0];
    // The first part begins the text, the last one ends it, the others stand between in order.
    const std::wstring &head = parts.front(), &tail = parts.back();
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    size_t at = head.size();
    for (size_t k = 1; k + 1 < parts.size(); ++k) {
        at = text.find(parts[k], at);
        if (at == std::wstring::npos) return false;
        at += parts[k].size();
    }
    return at <= text.size() - tail.size();
}

// What is wrong with the entries against the language files of folder languages: one text
// for each entry whose text is not the language file's, and for each entry that names no
// shipped language, no key of it or no form.
std::vector<std::wstring> Mismatches(const std::vector<Entry>& entries, const std::wstring& languages)
{
    std::vector<std::wstring> found;
    const std::wstring kept = g_strLangFile;
    for (const Entry& e : entries) {
        const std::wstring what = e.picture + L" " + e.key + L": ";
        g_strLangFile = languages + L"\\" + e.language + L".ini";
        if (!FileExists(g_strLangFile)) {
            found.push_back(what + L"no language file " + e.language + L".ini");
            continue;
        }
        const std::wstring want = LangText(e.key.c_str());
        if (want.empty())
            found.push_back(what + L"the key has no text in " + e.language + L".ini");
        else if (e.form == L"text" && e.text != want)
            found.push_back(what + L"the picture shows \"" + e.text + L"\", the language file says \"" + want + L"\"");
        else if (e.form == L"format" && !FitsPattern(e.text, want))
            found.push_back(what + L"the picture shows \"" + e.text + L"\", not made from \"" + want + L"\"");
        else if (e.form != L"text" && e.form != L"format")
            found.push_back(what + L"unknown form \"" + e.form + L"\"");
    }
    g_strLangFile = kept;
    return found;
}

std::string Listed(const std::vector<std::wstring>& lines)
{
    std::string all;
    for (const std::wstring& line : lines) all += Narrow(line) + "\n";
    return all;
}

class ScreenshotManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = SourceFolder() + L"\\docs\\screenshots";
        ASSERT_TRUE(FileExists(m_strFolder + L"\\manifest.txt")) << "no docs/screenshots/manifest.txt";
        std::vector<std::wstring> errors;
        m_entries = CScreenshotManifest::Parse(ReadUtf8(m_strFolder + L"\\manifest.txt"), errors);
        ASSERT_TRUE(errors.empty()) << Listed(errors);
    }

    std::wstring m_strFolder;
    std::vector<Entry> m_entries;
};

TEST_F(ScreenshotManifestTest, EveryPictureOfTheGuideIsThereWithItsTexts)
{
    const std::set<std::wstring> pictures = GuidePictures(ReadUtf8(SourceFolder() + L"\\README.md"));
    ASSERT_FALSE(pictures.empty()) << "README.md's user guide shows no picture of docs/screenshots";
    std::set<std::wstring> recorded;
    for (const Entry& e : m_entries) recorded.insert(e.picture);
    for (const std::wstring& picture : pictures) {
        EXPECT_TRUE(FileExists(m_strFolder + L"\\" + picture)) << Narrow(picture);
        EXPECT_EQ(recorded.count(picture), 1u) << Narrow(picture) << " has no entry in the manifest";
    }
    for (const std::wstring& picture : recorded)
        EXPECT_TRUE(FileExists(m_strFolder + L"\\" + picture)) << "the manifest names " << Narrow(picture);
}

TEST_F(ScreenshotManifestTest, EveryRecordedTextIsTheShippedLanguageText)
{
    const std::vector<std::wstring> found = Mismatches(m_entries, ShippedLanguageFolder());
    EXPECT_TRUE(found.empty()) << "take the pictures again (scripts/screenshots.sh):\n" << Listed(found);
}

// The check itself: a picture taken with an earlier text, a pattern filled in differently, a
// key or a language that the files do not have are each found.
TEST(ScreenshotManifestCheck, FindsEveryTextThatIsNotTheShippedOne)
{
    const struct {
        const char* name;
        Entry entry;
        bool mismatch;
    } cases[] = {
        {"current text", {L"a.png", L"English", L"settings", L"IDC_RADIO_DC2", L"text", L"Lin&ked to power"}, false},
        {"earlier text",
         {L"a.png", L"English", L"settings", L"IDC_RADIO_DC2", L"text", L"Follows the power switch"},
         true},
        {"filled pattern",
         {L"a.png", L"English", L"firmware", L"IDC_FIRMWARE_STATIC_INFO2", L"format", L"ZE-FO.R3-FODN  V2.5. 6 1"},
         false},
        {"other pattern",
         {L"a.png", L"English", L"firmware", L"IDC_FIRMWARE_STATIC_INFO2", L"format", L"ZE-FO.R3-FODN  2.5.6.1"},
         true},
        {"pattern as plain text",
         {L"a.png", L"English", L"firmware", L"IDC_FIRMWARE_STATIC_INFO2", L"text", L"ZE-FO.R3-FODN  V2.5. 6 1"},
         true},
        {"unknown key", {L"a.png", L"English", L"settings", L"IDC_NO_SUCH_KEY", L"text", L""}, true},
        {"unknown language", {L"a.png", L"Klingon", L"settings", L"IDC_RADIO_DC2", L"text", L"x"}, true},
        {"unknown form", {L"a.png", L"English", L"settings", L"IDC_RADIO_DC2", L"shown", L"Lin&ked to power"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mismatches({c.entry}, ShippedLanguageFolder()).size(), c.mismatch ? 1u : 0u) << c.name;
}

TEST(ScreenshotManifestCheck, PatternsMatchOnlyTheirFixedParts)
{
    const struct {
        const wchar_t* text;
        const wchar_t* pattern;
        bool fits;
    } cases[] = {
        {L"ZE  V2.5. 6 1", L"%s  V%d.%d.%2d%2d", true},
        {L"ZE  2.5. 6 1", L"%s  V%d.%d.%2d%2d", false},
        {L"Upgrading 43%", L"Upgrading %d%%", true},
        {L"Upgrading 43", L"Upgrading %d%%", false},
        {L"x Upgrading 43%", L"Upgrading %d%%", false},
        {L"plain", L"plain", true},
        {L"plain!", L"plain", false},
        {L"100% %q", L"%d%% %q", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FitsPattern(c.text, c.pattern), c.fits) << Narrow(c.text);
}

TEST(ScreenshotManifestCheck, LinesKeepTheirTextAndDamagedLinesAreReported)
{
    const Entry entry{L"a-ko.png", L"Korean", L"settings", L"IDC_STATIC_SYSTEMID", L"text", L"시스템\tID\\n\n:"};
    std::vector<std::wstring> errors;
    const std::wstring file = L"# comment\n\n" + CScreenshotManifest::Line(entry) + L"\r\n" +
                              L"a.png\tEnglish\tsettings\tIDC_STATIC_RUN\ttext\n" + // five fields
                              L"a.png\tEnglish\t\tIDC_STATIC_RUN\ttext\tRUN\n" +    // an empty page
                              L"a.png\tEnglish\tsettings\tIDC_STATIC_RUN\ttext\tR\\qUN\n";
    const std::vector<Entry> entries = CScreenshotManifest::Parse(file, errors);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, entry.text);
    EXPECT_EQ(entries[0].key, entry.key);
    ASSERT_EQ(errors.size(), 3u) << Listed(errors);
    EXPECT_EQ(errors[0].rfind(L"line 4: ", 0), 0u) << Narrow(errors[0]);
}

} // namespace
