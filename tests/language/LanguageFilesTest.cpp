// The language files that ship beside the program: every file of the folder is
// UTF-16LE with a byte-order mark, holds every key the program looks up with a
// non-empty text, and says what its readable source says.
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "text/LanguageKeys.h"
#include "text/SafeFormat.h"
#include "tests/language/LanguageTestFiles.h"
#include "base/ScopedFindHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The name is the file name without its extension; SourcePathOf builds the path of the readable
// source from it.
struct ShippedFile {
    std::wstring name; // language name, e.g. "Korean"
    std::wstring path;
};

// When nothing matches, the list is empty and the loops over it in the tests below run zero times.
// KoreanAndEnglishAreShipped is the test that then fails and prints the folder searched.
std::vector<ShippedFile> ShippedFiles()
{
    std::vector<ShippedFile> files;
    const std::wstring folder = ShippedLanguageFolder();
    WIN32_FIND_DATAW data;
    CScopedFindHandle h(FindFirstFileW((folder + L"\\*.ini").c_str(), &data));
    if (!h.IsValid()) return files;
    // FindFirstFileW has already filled in the first entry, so the body runs before the next one
    // is asked for.
    do {
        std::wstring file = data.cFileName;
        // Cutting at the last dot turns Korean.ini into Korean.
        files.push_back({file.substr(0, file.rfind(L'.')), folder + L"\\" + file});
    } while (FindNextFileW(h, &data));
    return files;
}

// Joins byte pairs, low byte first, beginning at offset from; callers pass 2 to step over the
// byte-order mark. The bytes 8C D3 become 0xD38C. An odd byte at the end is dropped, which is why
// the encoding test checks for an even size separately.
std::wstring Utf16Le(const std::string& bytes, size_t from)
{
    std::wstring text;
    // Each byte goes through unsigned char first, because a negative char would be sign-extended
    // and its set upper bits would spoil the other half of the character.
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// Converts in two passes, the first only measuring. That pass rejects invalid UTF-8 by returning
// 0, so a broken source gives an empty text and then differs from the shipped entries.
std::wstring Utf8(const std::string& bytes)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty input is answered before
    // the call.
    if (bytes.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// Splits at line feeds and takes one carriage return off each end, so CR LF and plain LF files
// give the same lines.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    // With <= a text that ends in a line feed yields one more, empty line, which Entries skips. At
    // the last line end is the text's size, so start moves past it and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// KEY=value entries of section [STRING]; comments (#) and blank lines skipped.
std::multimap<std::wstring, std::wstring> Entries(const std::wstring& text, std::set<std::wstring>* sections)
{
    // A multimap keeps a key that occurs twice, so count can reveal the duplicate; a map would
    // hide it.
    std::multimap<std::wstring, std::wstring> entries;
    std::wstring section;
    for (const std::wstring& line : Lines(text)) {
        if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
        if (line[0] == L'[') {
            // In [STRING] the closing bracket is at index 7, so six characters are taken from
            // index 1.
            section = line.substr(1, line.find(L']') - 1);
            if (sections) sections->insert(section);
            continue;
        }
        // The first equals sign divides key and value; further ones belong to the value. Values
        // stay raw, with \n still as two characters, unlike what LangText returns.
        const size_t eq = line.find(L'=');
        if (section == L"STRING" && eq != std::wstring::npos) entries.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

std::wstring SourcePathOf(const ShippedFile& f)
{
    return SourceFolder() + L"\\language\\source\\" + f.name + L".txt";
}

class ShippedLanguageFiles : public ::testing::Test {
protected:
    void TearDown() override { g_strLangFile.clear(); }
};

} // namespace

TEST_F(ShippedLanguageFiles, KoreanAndEnglishAreShipped)
{
    std::set<std::wstring> names;
    for (const ShippedFile& f : ShippedFiles()) names.insert(f.name);
    EXPECT_TRUE(names.count(L"Korean")) << "looked in " << testing::PrintToString(ShippedLanguageFolder());
    EXPECT_TRUE(names.count(L"English"));
}

TEST_F(ShippedLanguageFiles, AreUtf16LittleEndianWithByteOrderMark)
{
    for (const ShippedFile& f : ShippedFiles()) {
        SCOPED_TRACE(testing::PrintToString(f.path));
        const std::string bytes = ReadFileBytes(f.path);
        // Guards the two index accesses below, and also stops on a file that could not be read,
        // since that comes back empty.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
        EXPECT_EQ(bytes.size() % 2, 0u);
        // Starts after the mark, so any 0xFEFF found below is a second one.
        const std::wstring text = Utf16Le(bytes, 2);
        EXPECT_EQ(text.find(L'\0'), std::wstring::npos);
        EXPECT_EQ(text.find(L'\xFEFF'), std::wstring::npos) << "a second byte-order mark";
        // rfind with position 0 tests only the start of the text, so nothing, not even a comment,
        // may precede the section line.
        EXPECT_EQ(text.rfind(L"[STRING]\r\n", 0), 0u) << "starts with its section";
    }
}

TEST_F(ShippedLanguageFiles, HoldEveryKeyOnceWithNonEmptyTextAndNoOthers)
{
    // The check runs both ways: each known key must be in the file once, and each key in the file
    // must be known. A new key therefore needs its entry in every shipped language as well as in
    // kLanguageKeys. The comparison here is case-sensitive, although LangText finds keys in any
    // letter case.
    const std::set<std::wstring> known(std::begin(kLanguageKeys), std::end(kLanguageKeys));
    for (const ShippedFile& f : ShippedFiles()) {
        SCOPED_TRACE(testing::PrintToString(f.path));
        std::set<std::wstring> sections;
        const auto entries = Entries(Utf16Le(ReadFileBytes(f.path), 2), &sections);
        EXPECT_EQ(sections, std::set<std::wstring>{L"STRING"});
        for (const wchar_t* key : kLanguageKeys) {
            EXPECT_EQ(entries.count(key), 1u) << testing::PrintToString(std::wstring(key));
        }
        for (const auto& e : entries) {
            EXPECT_TRUE(known.count(e.first)) << "unknown key " << testing::PrintToString(e.first);
        }

        // And as the program reads them.
        g_strLangFile = f.path;
        for (const wchar_t* key : kLanguageKeys) {
            EXPECT_FALSE(LangText(key).empty()) << testing::PrintToString(std::wstring(key));
        }
    }
}

TEST_F(ShippedLanguageFiles, MessageBoxTextsHaveMessageAndCaption)
{
    for (const ShippedFile& f : ShippedFiles()) {
        SCOPED_TRACE(testing::PrintToString(f.path));
        g_strLangFile = f.path;
        for (const wchar_t* key : kMessageBoxLanguageKeys) {
            EXPECT_FALSE(LangTextBody(key).empty()) << testing::PrintToString(std::wstring(key));
            EXPECT_FALSE(LangTextCaption(key).empty()) << testing::PrintToString(std::wstring(key));
            // The caption is what follows the last break, so it can hold none itself.
            EXPECT_EQ(LangTextCaption(key).find(L'\n'), std::wstring::npos);
        }
        // The file-error message is message, blank line, advice; the caption after the last break.
        EXPECT_NE(LangTextBody(L"IDS_FWMSG_FILE_ERROR").find(L"\n\n"), std::wstring::npos);
    }
}

TEST_F(ShippedLanguageFiles, PatternsHaveTheirPlaceholders)
{
    for (const ShippedFile& f : ShippedFiles()) {
        SCOPED_TRACE(testing::PrintToString(f.path));
        g_strLangFile = f.path;
        // The pattern must be the same in every language, since the program always passes one name
        // and four numbers.
        EXPECT_EQ(LangText(L"IDC_FIRMWARE_STATIC_INFO2"), L"%s  V%d.%d.%2d%2d");
        EXPECT_EQ(LangFormatInfo(L"IDC_FIRMWARE_STATIC_INFO2", L"NAME", 1, 2, 25, 8), L"NAME  V1.2.25 8");
        const std::wstring running = LangText(L"IDC_PROGRESS_FWPROC2");
        EXPECT_NE(running.find(L"%d"), std::wstring::npos);
        // The finished text must still show a percent sign right after the number, not just the
        // number.
        EXPECT_NE(FormatPercentText(running, 42).find(L"42%"), std::wstring::npos);
        // Filter form: "text (*.bin)|*.bin|", line break, default extension.
        const std::wstring filter = LangTextBody(L"IDS_FILTER_FWFILE");
        // The line break parts the filter from the default extension in the same way as a message
        // from its caption, so LangTextBody and LangTextCaption serve here too.
        EXPECT_NE(filter.find(L"(*.bin)|*.bin|"), std::wstring::npos);
        EXPECT_EQ(filter.back(), L'|');
        EXPECT_EQ(LangTextCaption(L"IDS_FILTER_FWFILE"), L".bin");
    }
}

// The upgrade's texts show what the program hands them: every argument, and no directive left.
TEST_F(ShippedLanguageFiles, UpgradeTextsShowEveryArgument)
{
    // Each row brings its own argument list, mixing strings and numbers. Lambdas without captures
    // convert to this plain function pointer, so they can sit in one table.
    typedef std::wstring (*Fill)(const std::wstring& pattern);
    const struct {
        const wchar_t* key;
        Fill fill;
        std::vector<std::wstring> shown;
    } cases[] = {
        {L"IDS_FWMSG_UPGRADE_CONFIRM",
         [](const std::wstring& p) {
             return SafeFormat(p, {L"C:\\fw\\x.bin", L"0x38", L"MODEL-A", L"MODEL-B", L"COM7", L"9.8.7.6", 4195, 17});
         },
         {L"C:\\fw\\x.bin", L"0x38", L"MODEL-A", L"MODEL-B", L"COM7", L"9.8.7.6", L"4195", L"17"}},
        {L"IDS_MSG_UPGRADE_WAITING",
         [](const std::wstring& p) {
             // The number comes first here, but in the two NOT_BACK texts the port does. A
             // translated pattern has to fit the order its own row passes.
             return SafeFormat(p, {30, L"COM7"});
         },
         {L"COM7", L"30"}},
        {L"IDS_MSG_UPGRADE_VERIFIED",
         [](const std::wstring& p) {
             return SafeFormat(p, {L"MODEL-A", L"COM7", L"9.8.7.6", L"9.8.7.7"});
         },
         {L"MODEL-A", L"COM7", L"9.8.7.6", L"9.8.7.7"}},
        {L"IDS_FWMSG_UPLOAD_COMPLETED",
         [](const std::wstring& p) {
             return SafeFormat(p, {L"MODEL-A", L"COM7", L"9.8.7.6", L"9.8.7.7"});
         },
         {L"MODEL-A", L"COM7", L"9.8.7.6", L"9.8.7.7"}},
        {L"IDS_MSG_UPGRADE_NOT_BACK",
         [](const std::wstring& p) {
             return SafeFormat(p, {L"COM7", 30});
         },
         {L"COM7", L"30"}},
        {L"IDS_FWMSG_UPGRADE_NOT_BACK",
         [](const std::wstring& p) {
             return SafeFormat(p, {L"COM7", 30});
         },
         {L"COM7", L"30"}},
    };
    for (const ShippedFile& f : ShippedFiles()) {
        g_strLangFile = f.path;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(f.path) + " " + testing::PrintToString(std::wstring(c.key)));
            // The arguments are filled in before the caption is cut off, so a placeholder that a
            // translation moved into the caption would be missing from the body and fail below.
            const std::wstring body = LangBodyOf(c.fill(LangText(c.key)));
            // No argument contains a percent sign, so one found here comes from the pattern, such
            // as a directive that got no fitting argument.
            EXPECT_EQ(body.find(L'%'), std::wstring::npos) << testing::PrintToString(body);
            for (const std::wstring& part : c.shown)
                EXPECT_NE(body.find(part), std::wstring::npos) << testing::PrintToString(part);
        }
    }
}

TEST_F(ShippedLanguageFiles, KoreanCarriesTheTemplatesWording)
{
    g_strLangFile = ShippedLanguageFolder() + L"\\Korean.ini";
    EXPECT_EQ(LangText(L"IDC_BUTTON_CONNECT"), L"연결/해제");
    EXPECT_EQ(LangText(L"IDC_BUTTON_FACTORYRESET"), L"공장 초기화");
    EXPECT_EQ(LangText(L"IDC_PAGEDEF_HEADER"), L"순차전원공급기의 기본적인 동작을 설정할 수 있습니다.");
    EXPECT_EQ(LangText(L"IDC_STATIC_CH_ONDELAY"), L"켜질때 지연 시간(초) :");
    EXPECT_EQ(LangText(L"IDC_RADIO_DC2"), L"전원 스위치와 연동");
    EXPECT_EQ(LangText(L"IDC_FIRMWARE_BUTTON_BROWSE"), L"찾아보기");
    EXPECT_EQ(LangText(L"IDC_FIRMWARE_STATIC_UPDATE3"), L"[업그레이드] 버튼을 클릭해 펌웨어를 시작합니다.");
    // LangText has already turned the file's \n into a real line break, here between the filter
    // and the extension.
    EXPECT_EQ(LangText(L"IDS_FILTER_FWFILE"), L"펌웨어 파일 (*.bin)|*.bin|\n.bin");
    EXPECT_EQ(LangTextBody(L"IDS_FWMSG_FILE_ERROR"),
              L"사용 가능한 펌웨어 파일이 아닙니다.\n\n펌웨어 파일을 확인하고 다시 시도해 주시기 바랍니다.");
    EXPECT_EQ(LangTextCaption(L"IDS_FWMSG_FILE_ERROR"), L"펌웨어 파일 오류");
}

TEST_F(ShippedLanguageFiles, SayWhatTheirReadableSourceSays)
{
    for (const ShippedFile& f : ShippedFiles()) {
        SCOPED_TRACE(testing::PrintToString(f.path));
        const std::string source = ReadFileBytes(SourcePathOf(f));
        ASSERT_FALSE(source.empty()) << "no source " << testing::PrintToString(SourcePathOf(f));
        // Both sides are compared raw, with escapes undecoded. The entries are sorted by key, so
        // comments and the order of different keys in the source do not matter, but any difference
        // in a value does.
        const auto expected = Entries(Utf8(source), nullptr);
        const auto shipped = Entries(Utf16Le(ReadFileBytes(f.path), 2), nullptr);
        EXPECT_EQ(shipped, expected) << "run scripts/make-language-files.py";
    }
}
