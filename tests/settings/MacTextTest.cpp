#include "settings/MacText.h"

#include <gtest/gtest.h>

namespace {
struct MacCase {
    const wchar_t* text;
    uint8_t byte;
};

// The edit text and the byte it stands for.
const MacCase kMacCases[] = {
    {L"00", 0x00},     {L"1A", 0x1A},
    {L"2b", 0x2B}, // lower case is read too
    {L"G0", 0x00}, // stops at the first non-digit: no digit at all
    {L"", 0x00},       {L"7", 0x07},
    {L"FF", 0xFF},     {L"ff", 0xFF},
    {L"A", 0x0A},      {L"0G", 0x00},
    {L"9Z", 0x09},                    // reading stops at Z
    {L"123", 0x12},                   // only the first two characters count
    {L"ABCDEF", 0xAB}, {L" 5", 0x05}, // leading white space
    {L"\t9", 0x09},    {L"  ", 0x00},
    {L" F7", 0x0F},                             // the space uses one of the two characters
    {L"+7", 0x07},                              // a sign is accepted
    {L"+", 0x00},      {L"-1", 0xFF},           // the low byte of -1
    {L"-F", 0xF1},                              // the low byte of -15
    {L"-", 0x00},      {L"--", 0x00},           // one sign only
    {L"0x", 0x00},                              // a prefix without a digit after it reads as 0
    {L"x5", 0x00},     {L"\x0660\x0661", 0x00}, // digits of other scripts are not hexadecimal digits
};

TEST(MacText, FirstTwoCharactersReadAsHexByte)
{
    for (const MacCase& c : kMacCases)
        EXPECT_EQ(c.byte, MacByteFromText(c.text)) << "text \"" << testing::PrintToString(std::wstring(c.text)) << "\"";
}

TEST(MacText, ByteShownAsTwoUpperCaseDigits)
{
    EXPECT_EQ(L"00", MacTextFromByte(0x00));
    EXPECT_EQ(L"07", MacTextFromByte(0x07));
    EXPECT_EQ(L"1A", MacTextFromByte(0x1A));
    EXPECT_EQ(L"FF", MacTextFromByte(0xFF));
}

TEST(MacText, EveryShownByteReadsBackUnchanged)
{
    for (int b = 0; b < 256; ++b) ASSERT_EQ(b, MacByteFromText(MacTextFromByte(static_cast<uint8_t>(b))));
}
} // namespace
