// The entries of the main form's target list: the search, the present ports with their
// adapters' names, the typed targets kept across refreshes, and what stays chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TargetList.h"

namespace {

// Refresh and PortEntry take the mark as an argument, so these tests choose its text; the expected
// strings below spell it out and must change with it.
const std::wstring kMark = L"(Bluetooth)";

// Builds a port as a scan would report it. An empty description stands for a port whose adapter
// has no name.
ComPortDevice Port(int number, const std::wstring& description, bool bluetooth = false)
{
    ComPortDevice device;
    device.port = number;
    device.description = description;
    device.bluetooth = bluetooth;
    return device;
}

using Entries = std::vector<std::wstring>;

} // namespace

TEST(TargetList, StartsWithTheSearchAlone)
{
    CTargetList list;
    EXPECT_EQ(list.Entries(), Entries{L"SERIAL"});
}

// One row of the table below. The name becomes the suffix of the generated test's name, so it must
// be unique and hold only letters, digits and underscores.
struct PortEntryCase {
    const char* name;
    ComPortDevice device;
    const wchar_t* want;
};

class TargetListPortEntry : public ::testing::TestWithParam<PortEntryCase> {};

// The separator " - " appears only when something follows it: port 12 with no description gives
// plain "COM12", while port 8, also without one but Bluetooth, gives "COM8 - (Bluetooth)".
TEST_P(TargetListPortEntry, NamesThePortThenItsAdapter)
{
    EXPECT_EQ(CTargetList::PortEntry(GetParam().device, kMark), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetListPortEntry,
    ::testing::Values(PortEntryCase{"WithDescription", Port(5, L"USB Serial Port (FTDI)"),
                                    L"COM5 - USB Serial Port (FTDI)"},
                      PortEntryCase{"WithoutDescription", Port(12, L""), L"COM12"},
                      PortEntryCase{"BluetoothMarked", Port(7, L"Standard Serial over Bluetooth link", true),
                                    L"COM7 - Standard Serial over Bluetooth link (Bluetooth)"},
                      PortEntryCase{"BluetoothWithoutDescription", Port(8, L"", true), L"COM8 - (Bluetooth)"}),
    [](const ::testing::TestParamInfo<PortEntryCase>& info) { return std::string(info.param.name); });

TEST(TargetList, PresentPortsFollowTheSearchInAscendingOrderOnceEach)
{
    CTargetList list;
    // Port 12 comes twice, and the first description, "Modem", wins over "Other". The order is by
    // number: sorted as text, COM12 would stand before COM3.
    list.Refresh({Port(12, L"Modem"), Port(3, L"USB Serial Port"), Port(12, L"Other"), Port(7, L"")}, kMark, L"SERIAL");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(list.Entries(), (Entries{L"SERIAL", L"COM3 - USB Serial Port", L"COM7", L"COM12 - Modem"}));
}

TEST(TargetList, TypedTargetsComeAfterThePortsAndStayWhenThePortsChange)
{
    CTargetList list;
    // Added before any Refresh, so the first refresh has to put the ports in front of targets
    // already listed.
    EXPECT_TRUE(list.Add(L"192.168.1.20:4001"));
    EXPECT_TRUE(list.Add(L"rfc2217://server:4001"));
    list.Refresh({Port(3, L"A"), Port(5, L"B")}, kMark, L"SERIAL");
    EXPECT_EQ(list.Entries(),
              (Entries{L"SERIAL", L"COM3 - A", L"COM5 - B", L"192.168.1.20:4001", L"rfc2217://server:4001"}));
    // Each refresh replaces the ports instead of merging them: COM3 is missing from this scan and
    // leaves the list, while both typed targets keep their order.
    list.Refresh({Port(5, L"B")}, kMark, L"SERIAL");
    EXPECT_EQ(list.Entries(), (Entries{L"SERIAL", L"COM5 - B", L"192.168.1.20:4001", L"rfc2217://server:4001"}));
}

struct AddCase {
    const char* name;
    const wchar_t* text;
    bool added;
};

class TargetListAdd : public ::testing::TestWithParam<AddCase> {};

// Listed already: SERIAL, COM5 (present), "Controller.Lan:4001", "10.0.0.5" (no port).
TEST_P(TargetListAdd, AddsATargetOnlyWhenNoEntryNamesIt)
{
    CTargetList list;
    list.Refresh({Port(5, L"USB Serial Port")}, kMark, L"SERIAL");
    // Mixed case on purpose, so that both the all-capitals and the all-small spellings below
    // differ from the stored text.
    ASSERT_TRUE(list.Add(L"Controller.Lan:4001"));
    ASSERT_TRUE(list.Add(L"10.0.0.5"));
    // Four entries here: the search, COM5 and the two typed targets. An accepted text makes it
    // five, a refused one leaves four.
    const size_t before = list.Entries().size();
    EXPECT_EQ(list.Add(GetParam().text), GetParam().added);
    EXPECT_EQ(list.Entries().size(), before + (GetParam().added ? 1 : 0));
    if (GetParam().added) {
        EXPECT_EQ(list.Entries().back(), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetListAdd,
    ::testing::Values(AddCase{"SameAddressOtherCase", L"CONTROLLER.LAN:4001", false},
                      AddCase{"SameAddressWithTheRawScheme", L"socket://controller.lan:4001", false},
                      AddCase{"SameAddressOtherPort", L"controller.lan:4002", true},
                      AddCase{"SameAddressOverRfc2217", L"rfc2217://controller.lan:4001", true},
                      AddCase{"TheSearchInSmallLetters", L"serial", false}, AddCase{"APresentPort", L"com5", false},
                      AddCase{"AddressWithoutPortOtherCase", L"10.0.0.5", false},
                      AddCase{"NewAddress", L"192.168.1.20:4001", true}, AddCase{"Nothing", L"", false}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(TargetList, APortGivenAsATargetIsListedOnceWhereThePortsAre)
{
    CTargetList list;
    // With no ports present yet, COM5 is accepted as a typed target; the refresh below then merges
    // it into the present port's entry instead of listing it twice.
    ASSERT_TRUE(list.Add(L"COM5"));
    EXPECT_EQ(list.Entries(), (Entries{L"SERIAL", L"COM5"}));
    list.Refresh({Port(5, L"USB Serial Port")}, kMark, L"COM5");
    EXPECT_EQ(list.Entries(), (Entries{L"SERIAL", L"COM5 - USB Serial Port"}));
}

TEST(TargetList, RefreshKeepsTheChosenTargetAndLeavesTypedTextAlone)
{
    CTargetList list;
    list.Refresh({Port(3, L"A"), Port(5, L"USB Serial Port")}, kMark, L"SERIAL");
    ASSERT_TRUE(list.Add(L"10.0.0.5:4001"));

    // A chosen entry is chosen again where it now stands, with its fresh description.
    EXPECT_EQ(list.Refresh({Port(5, L"USB Serial Port (FTDI)")}, kMark, L"COM5 - USB Serial Port"), 1);
    EXPECT_EQ(list.Entries()[1], L"COM5 - USB Serial Port (FTDI)");
    // The address moves from index 2 to 3 because COM1 now stands before COM5; the result is the
    // index in the refreshed list.
    EXPECT_EQ(list.Refresh({Port(1, L"Z"), Port(5, L"USB Serial Port (FTDI)")}, kMark, L"10.0.0.5:4001"), 3);
    EXPECT_EQ(list.Refresh({Port(5, L"USB Serial Port (FTDI)")}, kMark, L"SERIAL"), 0);

    // Typed text is no entry: it stays as typed, even when an entry names the same target.
    EXPECT_EQ(list.Refresh({Port(5, L"USB Serial Port (FTDI)")}, kMark, L"com5"), -1);
    EXPECT_EQ(list.Refresh({Port(5, L"USB Serial Port (FTDI)")}, kMark, L"COM9"), -1);

    // A chosen port that has gone stays shown as it was.
    EXPECT_EQ(list.Refresh({}, kMark, L"COM5 - USB Serial Port (FTDI)"), -1);
    // The -1 above concerns only the selection: the missing port is no longer an entry, though its
    // text was still the chosen one.
    EXPECT_EQ(list.Entries(), (Entries{L"SERIAL", L"10.0.0.5:4001"}));
}
