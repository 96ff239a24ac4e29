#include "serial/PortName.h"
#include <gtest/gtest.h>

struct PortNameCase {
    const wchar_t* name;
    int port;
};

class PortName : public ::testing::TestWithParam<PortNameCase> {};

TEST_P(PortName, NamesAComPortOnlyAsComFollowedByDigits)
{
    EXPECT_EQ(ParseComPortName(GetParam().name), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortName,
    ::testing::Values(PortNameCase{L"COM7", 7}, PortNameCase{L"COM12", 12}, PortNameCase{L"com5", 5},
                      PortNameCase{L"CoM3", 3}, PortNameCase{L"COM255", 255}, PortNameCase{L"COM256", 256},
                      PortNameCase{L"COM007", 7}, PortNameCase{L"COM", 0}, PortNameCase{L"CO", 0},
                      PortNameCase{L"", 0}, PortNameCase{L"COM3A", 0}, PortNameCase{L"COM 3", 0},
                      PortNameCase{L"COM-3", 0}, PortNameCase{L"COM+3", 0}, PortNameCase{L"LPT1", 0},
                      PortNameCase{L"XCOM1", 0}, PortNameCase{L"COM0", 0}, PortNameCase{L"COM2147483647", 2147483647},
                      PortNameCase{L"COM2147483648", 0}, PortNameCase{L"COM99999999999999999999", 0},
                      PortNameCase{L"COM\x0661", 0} /* an Arabic-Indic digit is not a decimal digit here */));

TEST(PortNameEmbedded, StringWithNulInsideIsNotAPort)
{
    EXPECT_EQ(ParseComPortName(std::wstring(L"COM1\0" L"2", 6)), 0);
}
