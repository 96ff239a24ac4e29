/*
 * Checks the rules for one changed setting on its way to the controller: whether its value is in
 * range, whether the model, firmware and present state offer it, which block address it is written
 * to, and how it alters the settings record. The changes are built by Change and handed to plain
 * functions, so no controller is needed. PlanSettingWrites is the step that turns a list of
 * changes into writes, joining the network settings into one. The last cases cover text: model
 * names made printable, and the strict reading and writing of IP and MAC addresses.
 */
#include "backup/NetworkText.h"
#include "backup/SettingChange.h"
#include "tests/support/IdentityRecord.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Channel 0 means that the setting belongs to no channel; real channels count from 1. Address
// settings carry their value in `bytes`, which a caller fills in afterwards.
SettingChange Change(SettingKind kind, int value, int channel = 0)
{
    SettingChange c;
    c.kind = kind;
    c.value = value;
    c.channel = channel;
    return c;
}

} // namespace

TEST(CliSettingChange, RangesOfTheWindowsControls)
{
    struct Case {
        SettingKind kind;
        int low;
        int high;
    } cases[] = {
        {SettingKind::SystemId, 1, 250},        {SettingKind::PushTime, 0, 10}, {SettingKind::ChannelOnDelay, 0, 240},
        {SettingKind::ChannelOffDelay, 0, 240}, {SettingKind::DcOutput, 0, 2},  {SettingKind::SwitchLock, 0, 1},
        {SettingKind::ChannelManual, 0, 1},
    };
    // Both ends of the range must pass and the next value on either side must fail: for a delay 0
    // and 240 are taken, -1 and 241 are not.
    for (const Case& c : cases) {
        // A channel setting needs a real channel here. With 0 it would be refused for its channel,
        // and the checks of the value would prove nothing.
        const int channel = IsChannelSetting(c.kind) ? 4 : 0;
        EXPECT_EQ(CheckSettingRange(Change(c.kind, c.low, channel)), "");
        EXPECT_EQ(CheckSettingRange(Change(c.kind, c.high, channel)), "");
        EXPECT_NE(CheckSettingRange(Change(c.kind, c.low - 1, channel)), "");
        EXPECT_NE(CheckSettingRange(Change(c.kind, c.high + 1, channel)), "");
    }
    // The value 5 is fine in both lines; the refusal comes from the channel, which must be 1 to 8.
    EXPECT_NE(CheckSettingRange(Change(SettingKind::ChannelOnDelay, 5, 0)), "");
    EXPECT_NE(CheckSettingRange(Change(SettingKind::ChannelOnDelay, 5, 9)), "");
    EXPECT_EQ(CheckSettingRange(Change(SettingKind::SystemId, 251)),
              "system id 251 is out of range: the power sequencer takes 1 to 250");
}

TEST(CliSettingChange, BlockAddressesOfTheWrites)
{
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::SystemId, 1)), 17);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::PushTime, 1)), 18);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::DcOutput, 1)), 19);
    // The channels lie three bytes apart, in the order mode, on delay, off delay. Channel 2's mode
    // at 35 puts channel 1's at 32, and channel 8 then starts at 32 + 7 * 3 = 53, with its delays
    // at 54 and 55.
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::ChannelManual, 1, 2)), 35);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::ChannelOnDelay, 1, 8)), 54);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::ChannelOffDelay, 1, 8)), 55);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::MacAddress, 0)), 64);
    EXPECT_EQ(SettingBlockAddress(Change(SettingKind::SwitchLock, 1)), 112);
}

TEST(CliSettingChange, AppliedAsThePageStoresThem)
{
    ControllerSettings s{};
    // Bits 1 and 2 are set beforehand to show that switching the lock on and off leaves them as
    // they were: 0x06, 0x07, 0x06.
    s.optionFlags = 0x06;
    ApplySettingChange(Change(SettingKind::SwitchLock, 1), s);
    EXPECT_EQ(s.optionFlags, 0x07); // only bit 0 changes
    ApplySettingChange(Change(SettingKind::SwitchLock, 0), s);
    EXPECT_EQ(s.optionFlags, 0x06);
    ApplySettingChange(Change(SettingKind::ChannelManual, 1, 2), s);
    // Manual is stored as mode 2, although the change carries 1. Channel 2 is entry 1 of the
    // array.
    EXPECT_EQ(s.channels[1].mode, 2);
    ApplySettingChange(Change(SettingKind::ChannelManual, 0, 2), s);
    EXPECT_EQ(s.channels[1].mode, 0);
    ApplySettingChange(Change(SettingKind::ChannelOffDelay, 200, 8), s);
    EXPECT_EQ(s.channels[7].offDelay, 200);
    SettingChange ip = Change(SettingKind::Gateway, 0);
    // `bytes` has room for the six bytes of a MAC address; an IP address uses the first four.
    ip.bytes = {10, 1, 2, 254, 0, 0};
    ApplySettingChange(ip, s);
    EXPECT_EQ(FormatIpAddress(s.gateway), "10.1.2.254");
}

TEST(CliSettingChange, NetworkChangesGoTogetherInOneWrite)
{
    std::vector<SettingChange> changes = {
        Change(SettingKind::SystemId, 3),   Change(SettingKind::IpAddress, 0),  Change(SettingKind::PushTime, 2),
        Change(SettingKind::MacAddress, 0), Change(SettingKind::SubnetMask, 0),
    };
    const std::vector<SettingWrite> writes = PlanSettingWrites(changes);
    // Five changes make three writes. The joined network write takes the place of the first
    // network change, so it goes out before the push time although the MAC address and the mask
    // were listed after it.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].changes.front().kind, SettingKind::SystemId);
    EXPECT_TRUE(writes[1].IsNetwork());
    EXPECT_EQ(writes[1].changes.size(), 3u);
    EXPECT_EQ(writes[2].changes.front().kind, SettingKind::PushTime);
}

TEST(CliSettingChange, OfferedAsTheSettingsPageOffersThem)
{
    const ControllerIdentity plain = MakeIdentity("ZE-8CH", 0x31, 2, 5, 6, 1);
    const ControllerIdentity fodn = MakeIdentity("ZE-8CH-FODN", 0x38, 2, 5, 6, 1);
    const ControllerIdentity fon = MakeIdentity("ZE-8CH-FON", 0x39, 2, 5, 6, 1);
    const ControllerIdentity old = MakeIdentity("ZE-8CH-FODN", 0x38, 2, 5, 6, 0);
    ControllerStatus open{};
    ControllerStatus locked{};
    // Bit n - 1 stands for channel n, so 0x04 is bit 2.
    locked.channelEditLock = 0x04; // channel 3
    ControllerSettings normal{};
    ControllerSettings manual3{};
    manual3.channels[2].mode = 2;
    ControllerSettings odd3{};
    odd3.channels[2].mode = 1; // a mode the page shows as not manual, delays disabled

    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::DcOutput, 1), plain, open, normal, true),
              OfferProblem::NoDcOutput);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::DcOutput, 1), fodn, open, normal, true), OfferProblem::None);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::DcOutput, 1), fon, open, normal, true), OfferProblem::NoDcOutput);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::IpAddress, 0), plain, open, normal, true),
              OfferProblem::NoNetwork);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::MacAddress, 0), fon, open, normal, true), OfferProblem::None);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelManual, 1, 1), old, open, normal, true),
              OfferProblem::NoManualControl);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelManual, 1, 1), plain, open, normal, true),
              OfferProblem::None);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelManual, 1, 3), plain, locked, normal, true),
              OfferProblem::ChannelLocked);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOnDelay, 5, 3), plain, locked, normal, true),
              OfferProblem::ChannelLocked);
    // The lock works channel by channel: channel 4 stays open while channel 3 is locked.
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOnDelay, 5, 4), plain, locked, normal, true),
              OfferProblem::None);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOffDelay, 5, 3), plain, open, manual3, true),
              OfferProblem::ChannelManual);
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOffDelay, 5, 3), plain, open, odd3, true),
              OfferProblem::ChannelManual);
    // The last argument decides whether a channel's present manual mode stands in the way of its
    // delays. With false the same change to the same channel is accepted.
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOffDelay, 5, 3), plain, open, manual3, false),
              OfferProblem::None);
    // Old firmware still lets the delays be written, as the page's delay fields stay enabled.
    EXPECT_EQ(CheckSettingOffered(Change(SettingKind::ChannelOnDelay, 5, 3), old, open, normal, true),
              OfferProblem::None);
    // Settings of every model.
    for (SettingKind k : {SettingKind::SystemId, SettingKind::PushTime, SettingKind::SwitchLock})
        EXPECT_EQ(CheckSettingOffered(Change(k, 1), plain, locked, manual3, true), OfferProblem::None);

    // The text must tell the user which setting to change first, in words that can be typed as a
    // command.
    const std::string text =
        OfferProblemText(OfferProblem::ChannelManual, Change(SettingKind::ChannelOnDelay, 5, 3), plain);
    EXPECT_NE(text.find("set channel 3 manual off"), std::string::npos) << text;
    EXPECT_NE(
        OfferProblemText(OfferProblem::NoManualControl, Change(SettingKind::ChannelManual, 1, 1), old).find("2.5.6.0"),
        std::string::npos);
}

TEST(CliSettingChange, ModelNameIsShownInPrintableAscii)
{
    // The name holds an escape byte, which could start a terminal control sequence, and a byte
    // outside ASCII. Each becomes one question mark; the "[2J" between them is printable and
    // stays.
    ControllerIdentity id = MakeIdentity("AB\x1b[2J\xC3", 1, 1, 0, 0, 0);
    EXPECT_EQ(PrintableModelName(id), "AB?[2J?");
    EXPECT_EQ(FirmwareVersionText(MakeIdentity("X", 1, 2, 5, 6, 1)), "2.5.6.1");
}

TEST(CliNetworkText, AddressesParseStrictly)
{
    std::array<uint8_t, 4> ip{};
    EXPECT_TRUE(ParseIpAddress("0.0.0.0", ip));
    EXPECT_TRUE(ParseIpAddress("255.255.255.255", ip));
    EXPECT_EQ(ip[3], 255);
    // A leading zero does not make the number octal: 010 is 10, not 8.
    EXPECT_TRUE(ParseIpAddress("010.1.2.3", ip));
    EXPECT_EQ(ip[0], 10);
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "1.2.3.4 ", "a.b.c.d", "1.2.3.-4", "1234.1.1.1"})
        EXPECT_FALSE(ParseIpAddress(bad, ip)) << bad;

    std::array<uint8_t, 6> mac{};
    EXPECT_TRUE(ParseMacAddress("00:1a:2B:ff:00:07", mac));
    // Small letters are read but capitals are written, always with colons.
    EXPECT_EQ(FormatMacAddress(mac.data()), "00:1A:2B:FF:00:07");
    EXPECT_TRUE(ParseMacAddress("00-1A-2B-FF-00-07", mac));
    // The separators must be all colons or all dashes. The last address has the right length of 17
    // characters, but its first group has one digit and its last three, so counting characters
    // would not be enough.
    for (const char* bad : {"", "00:1A:2B:FF:00", "00:1A:2B:FF:00:07:08", "00-1A:2B:FF:00:07", "G0:1A:2B:FF:00:07",
                            "001A2BFF0007", "0:1A:2B:FF:00:077"})
        EXPECT_FALSE(ParseMacAddress(bad, mac)) << bad;
    const uint8_t octets[4] = {192, 168, 0, 100};
    EXPECT_EQ(FormatIpAddress(octets), "192.168.0.100");
}
