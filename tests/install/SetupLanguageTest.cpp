// The language that an installation stores, from LANGUAGE=, the earlier choice and the shipped
// language files.
#include "packaging/SetupLanguage.h"
#include <gtest/gtest.h>

TEST(ChooseSetupLanguage, TakesTheRequestedFileElseTheEarlierChoiceElseKorean)
{
    struct Case {
        const wchar_t* requested;
        const wchar_t* stored;
        const wchar_t* choice; // nullptr: refused
    } const cases[] = {
        {L"", L"", L"Korean"},               // a first installation
        {L"", L"English", L"English"},       // an upgrade keeps the choice
        {L"", L"Klingon", L"Klingon"},       // whatever a user stored, as the program would read it
        {L"english", L"Korean", L"English"}, // upper and lower case aside, stored as the file is named
        {L"KOREAN", L"English", L"Korean"},
        {L"Klingon", L"English", nullptr}, // no such file
        {L"Eng", L"", nullptr},            // no prefix of a name
        {L"English;Korean", L"", nullptr}, // not the list itself
        {L";", L"", nullptr},
    };
    for (const Case& c : cases) {
        std::wstring choice = L"untouched";
        const bool taken = ChooseSetupLanguage(c.requested, c.stored, L"English;Korean", choice);
        EXPECT_EQ(taken, c.choice != nullptr) << c.requested;
        EXPECT_EQ(choice, c.choice ? c.choice : L"untouched") << c.requested;
    }
}

TEST(ChooseSetupLanguage, RefusesEveryRequestWhenNoLanguageShips)
{
    std::wstring choice;
    EXPECT_FALSE(ChooseSetupLanguage(L"Korean", L"", L"", choice));
    EXPECT_TRUE(choice.empty());
}
