// The texts of the end of a settings load in both shipped languages, and the built-in English
// texts for a language file that lacks their keys: the counts in their order, nothing taken
// from the file as a printf format.
#include "app/SettingsBackup.h"
#include "text/LangText.h"
#include "text/LangTextRules.h"
#include "tests/language/LanguageTestFiles.h"

#include <gtest/gtest.h>

namespace {

class SettingsLoadTexts : public ::testing::Test {
protected:
    void TearDown() override { g_strLangFile.clear(); }
};

CWriteRun::Tally Tally(size_t acknowledged, size_t unknown, size_t notSent)
{
    CWriteRun::Tally t;
    t.acknowledged = acknowledged;
    t.unknown = unknown;
    t.notSent = notSent;
    t.total = acknowledged + unknown + notSent;
    return t;
}

} // namespace

TEST_F(SettingsLoadTexts, CutOffLoadNamesItsCountsInEveryLanguage)
{
    const struct {
        const wchar_t* language; // empty: a file without the keys
        const wchar_t* status;
        const wchar_t* messageStart;
        const wchar_t* counts; // the box's lines with the counts
        const wchar_t* caption;
        const wchar_t* loadedSkipped;
    } cases[] = {
        {L"English", L"Load cut off: 3 of 32 settings acknowledged, 1 unknown, 28 not sent.",
         L"The connection to the power sequencer ended while the settings from\nC:\\a\\b.json\nwere being written.",
         L"Acknowledged by the power sequencer: 3 of 32 settings\nUnknown (being written when the connection "
         L"ended): 1\nNot sent: 28",
         L"Load Settings",
         L"Settings loaded from b.json; 2 of the file's settings left out (not offered by this power sequencer)."},
        {L"Korean", L"설정 불러오기 중단: 3/32개 확인됨, 1개 알 수 없음, 28개 보내지 않음.",
         L"설정을 쓰는 도중에 순차전원공급기와의 연결이 끊어졌습니다.\n파일: C:\\a\\b.json",
         L"순차전원공급기가 확인한 설정: 3/32개\n확인되지 않음(연결이 끊어질 때 쓰는 중이던 설정): 1개\n보내지 않음: "
         L"28개",
         L"설정 불러오기",
         L"b.json 파일의 설정을 불러왔습니다. 이 순차전원공급기에서 지원하지 않는 설정 2개는 제외했습니다."},
        {L"", L"Load cut off: 3 of 32 settings acknowledged, 1 unknown, 28 not sent.",
         L"The connection to the power sequencer ended while the settings from\nC:\\a\\b.json\nwere being written.",
         L"Acknowledged by the power sequencer: 3 of 32 settings\nUnknown (being written when the connection "
         L"ended): 1\nNot sent: 28",
         L"Load Settings",
         L"Settings loaded from b.json; 2 of the file's settings left out (not offered by this power sequencer)."},
    };
    const CTempLanguageFile withoutKeys(L"[STRING]\r\nIDS_MSG_SETTINGS_LOADED=Loaded %s.\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.language)));
        g_strLangFile = *c.language ? ShippedLanguageFolder() + L"\\" + c.language + L".ini" : withoutKeys.Path();
        const CWriteRun::Tally tally = Tally(3, 1, 28);
        EXPECT_EQ(CSettingsBackup::CutStatusText(tally), c.status);
        const std::wstring box = CSettingsBackup::CutMessageText(L"C:\\a\\b.json", tally);
        EXPECT_EQ(LangBodyOf(box).rfind(c.messageStart, 0), 0u) << testing::PrintToString(box);
        EXPECT_NE(box.find(c.counts), std::wstring::npos) << testing::PrintToString(box);
        EXPECT_EQ(LangCaptionOf(box), c.caption);
        EXPECT_EQ(CSettingsBackup::LoadedText(L"b.json", 2), c.loadedSkipped);
    }
}

TEST_F(SettingsLoadTexts, DirectivesOfTheFileThatTakeNoCountStayAsTheyAre)
{
    // A translation with a stray %n and too many %d: shown as written, never handed to printf.
    const CTempLanguageFile hostile(L"[STRING]\r\nIDS_MSG_SETTINGS_LOAD_CUT_STATUS=%n %d/%d %d %d %d %s\r\n");
    g_strLangFile = hostile.Path();
    EXPECT_EQ(CSettingsBackup::CutStatusText(Tally(0, 0, 5)), L"%n 0/5 0 5 %d %s");
}
