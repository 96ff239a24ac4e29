// The controller's records read through their accessors.
#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include "tests/support/IdentityRecord.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

} // namespace

// The code and version are the same in every case, so the answers can come from the name alone.
TEST(ControllerIdentity, ModelSections)
{
    struct Case {
        const char* name;
        bool dc;
        bool network;
    };
    const Case cases[] = {
        {"ZE-FODN-8", true, true}, {"ZE-FOD-8", true, false}, {"ZE-FON-8", false, true},
        {"ZE-FO-8", false, false}, {"", false, false},        {"fodn", false, false}, // the name is searched as written
    };
    for (const auto& c : cases) {
        const ControllerIdentity id = MakeIdentity(c.name, 0x38, 2, 5, 6, 1);
        EXPECT_EQ(id.HasDcOutput(), c.dc) << c.name;
        EXPECT_EQ(id.HasNetwork(), c.network) << c.name;
    }
}

// The version is all zeros here and HasModel still holds, so a model does not depend on a version
// being set; a zeroed record has none.
TEST(ControllerIdentity, NameAndModelCodeShareTheField)
{
    const ControllerIdentity id = MakeIdentity("ZE-FO", 0x38, 0, 0, 0, 0);
    EXPECT_EQ(id.ModelName(), "ZE-FO");
    EXPECT_EQ(id.ModelCode(), 0x38);
    EXPECT_TRUE(id.HasModel());
    EXPECT_FALSE(ControllerIdentity{}.HasModel());
}

TEST(ControllerIdentity, NameWithoutTerminatorEndsBeforeTheModelCode)
{
    // 19 letters and no NUL: the name stops at the field's 19th byte and never runs into
    // the model code or the version.
    ControllerIdentity id = MakeIdentity("ABCDEFGHIJKLMNOPQRS", 'F', 'O', 'D', 'N', 0);
    EXPECT_EQ(id.ModelName(), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_FALSE(id.HasDcOutput());
    EXPECT_FALSE(id.HasNetwork());
}

TEST(ControllerIdentity, FirmwareVersionNumberAndManualControl)
{
    struct Case {
        uint8_t v[4];
        uint32_t number;
        bool manual;
    };
    const Case cases[] = {
        {{2, 5, 6, 0}, 0x02050600, false}, {{2, 5, 6, 1}, 0x02050601, true},        {{2, 5, 7, 0}, 0x02050700, true},
        {{3, 0, 0, 0}, 0x03000000, true},  {{1, 255, 255, 255}, 0x01FFFFFF, false},
    };
    for (const auto& c : cases) {
        const ControllerIdentity id = MakeIdentity("X", 1, c.v[0], c.v[1], c.v[2], c.v[3]);
        EXPECT_EQ(id.FirmwareVersionNumber(), c.number);
        EXPECT_EQ(id.SupportsManualControl(), c.manual) << std::hex << c.number;
    }
    const ControllerIdentity id = MakeIdentity("X", 1, 2, 5, 6, 1);
    EXPECT_EQ(id.FirmwareMajor(), 2);
    EXPECT_EQ(id.FirmwareMinor(), 5);
    EXPECT_EQ(id.FirmwareThird(), 6);
    EXPECT_EQ(id.FirmwareFourth(), 1);
}

TEST(ControllerIdentityFrame, HeldWhileItsAddressByteIsSet)
{
    ControllerIdentityFrame frame{};
    EXPECT_FALSE(frame.IsHeld());
    frame.address = 0x41;
    EXPECT_TRUE(frame.IsHeld());
    // The identity lies 4 bytes into the frame, behind F1, the address, 00 and the code, just as
    // it comes over the line.
    EXPECT_EQ(frame.Bytes() + 4, reinterpret_cast<const uint8_t*>(&frame.identity));
}

// Run is bit 0x01, bypass 0x04 and blinking 0x40, and any one of them locks the channel buttons.
// 0x82 sets two other bits and must change nothing; 0x45 is the three together.
TEST(ControllerStatus, StateFlags)
{
    struct Case {
        uint8_t flags;
        bool run, bypass, blink, locked;
    };
    const Case cases[] = {
        {0x00, false, false, false, false}, {0x01, true, false, false, true},   {0x04, false, true, false, true},
        {0x40, false, false, true, true},   {0x82, false, false, false, false}, {0x45, true, true, true, true},
    };
    for (const auto& c : cases) {
        ControllerStatus s{};
        s.stateFlags = c.flags;
        EXPECT_EQ(s.IsRunOn(), c.run) << int(c.flags);
        EXPECT_EQ(s.IsBypassOn(), c.bypass) << int(c.flags);
        EXPECT_EQ(s.IsRunLampBlinking(), c.blink) << int(c.flags);
        EXPECT_EQ(s.AreChannelButtonsLocked(), c.locked) << int(c.flags);
    }
}

// The high byte supplies bits 4 to 7 and the low byte bits 0 to 3: 0x01 shifted by four is 0x10,
// and with 0x08 this gives 0x18. Bits 3 and 4 are set, and indexes count from 0, so these are
// channels 4 and 5.
TEST(ControllerStatus, ChannelBytesHighOneLowEightMeanChannelsFourAndFive)
{
    ControllerStatus s{};
    s.channelStatesHigh = 0x01;
    s.channelStatesLow = 0x08;
    EXPECT_EQ(s.ChannelStates(), 0x18);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.IsChannelOn(i), i == 3 || i == 4) << "channel " << i + 1;
}

// Just the lower half of each byte counts: 0xF0 contributes nothing, while 0x1F and 0x2F each
// contribute F and make 0xFF.
TEST(ControllerStatus, UnusedNibblesDoNotCount)
{
    ControllerStatus s{};
    s.channelStatesHigh = 0xF0;
    s.channelStatesLow = 0xF0;
    EXPECT_EQ(s.ChannelStates(), 0x00);
    s.channelStatesHigh = 0x1F;
    s.channelStatesLow = 0x2F;
    EXPECT_EQ(s.ChannelStates(), 0xFF);
}

TEST(ControllerStatus, BypassLightsEveryLamp)
{
    ControllerStatus s{};
    s.channelStatesLow = 0x01;
    EXPECT_TRUE(s.IsChannelLampOn(0));
    EXPECT_FALSE(s.IsChannelLampOn(1));
    s.stateFlags = ControllerStatus::kBypass;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(s.IsChannelLampOn(i));
    // The index range still applies under bypass: 8 and -1 have no lamp and read as off.
    EXPECT_FALSE(s.IsChannelLampOn(8));
    EXPECT_FALSE(s.IsChannelLampOn(-1));
}

TEST(ControllerStatus, EditLockBitPerChannel)
{
    ControllerStatus s{};
    // 0x81 sets bits 0 and 7, the first and last channel; index 8 is outside and reads as
    // unlocked.
    s.channelEditLock = 0x81;
    EXPECT_TRUE(s.IsChannelEditLocked(0));
    EXPECT_FALSE(s.IsChannelEditLocked(1));
    EXPECT_TRUE(s.IsChannelEditLocked(7));
    EXPECT_FALSE(s.IsChannelEditLocked(8));
}

// These offsets are those of the block on the line, so a field added, moved or padded would shift
// whatever follows it.
TEST(ControllerSettings, AreasLieAtTheirPlaces)
{
    ControllerSettings s{};
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(s.AreaBytes(kSettingsGeneral), base + 0);
    EXPECT_EQ(s.AreaBytes(kSettingsChannels), base + 5);
    EXPECT_EQ(s.AreaBytes(kSettingsNetwork), base + 29);
    EXPECT_EQ(s.AreaBytes(kSettingsReserved), base + 58);
    EXPECT_EQ(s.AreaBytes(kSettingsOptions), base + 66);
    // The area lengths must add up to the size of the structure, which rules out padding or a
    // field that belongs to no area.
    size_t total = 0;
    for (const auto& a : kSettingsAreas) total += a.length;
    EXPECT_EQ(total, sizeof(ControllerSettings));
    // A channel entry takes 3 bytes, so the second one starts at 5 + 3 = 8.
    EXPECT_EQ(&s.channels[1].mode, base + 5 + 3);
    EXPECT_EQ(s.IpAddress(), base + 29 + 7);
    // The gateway comes before the subnet mask in the network area.
    EXPECT_EQ(s.Gateway(), base + 29 + 11);
    EXPECT_EQ(s.SubnetMask(), base + 29 + 15);
}

// Manual is mode 2 alone. A received 1 is kept and can be read through ChannelMode, but
// SetChannelManual writes 2 or 0, so switching manual on and off again leaves 0, not the former 1.
TEST(ControllerSettings, ModeOneReadsAsNotManual)
{
    ControllerSettings s{};
    s.channels[0].mode = 1;
    s.channels[1].mode = 2;
    s.channels[2].mode = 0;
    EXPECT_FALSE(s.IsChannelManual(0));
    EXPECT_EQ(s.ChannelMode(0), 1);
    EXPECT_TRUE(s.IsChannelManual(1));
    EXPECT_FALSE(s.IsChannelManual(2));
    s.SetChannelManual(0, true);
    EXPECT_EQ(s.channels[0].mode, 2);
    s.SetChannelManual(0, false);
    EXPECT_EQ(s.channels[0].mode, 0);
}

TEST(ControllerSettings, ChannelIndexOutsideIsIgnored)
{
    ControllerSettings s{};
    // With every byte at 0x11, a stray write of 5 or of a mode would show in the comparison, and a
    // read outside the channels would give 0x11 instead of the expected 0.
    memset(&s, 0x11, sizeof s);
    const ControllerSettings before = s;
    s.SetChannelManual(8, true);
    s.SetChannelOnDelay(-1, 5);
    s.SetChannelOffDelay(8, 5);
    EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
    EXPECT_EQ(s.ChannelOnDelay(8), 0);
    EXPECT_FALSE(s.IsChannelManual(-1));
}

TEST(ControllerSettings, SettersWriteTheirField)
{
    ControllerSettings s{};
    s.SetSystemId(7);
    s.SetRunSwitchPushTime(3);
    s.SetDcOutput(ControllerSettings::kDcLinkedToPower);
    // 240 is above 127, so the delay has to be handled as an unsigned byte; channel 7 is the last
    // valid index.
    s.SetChannelOnDelay(7, 240);
    s.SetChannelOffDelay(7, 17);
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t ip[4] = {192, 168, 0, 10};
    const uint8_t gw[4] = {192, 168, 0, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    s.SetMacAddress(mac);
    s.SetIpAddress(ip);
    s.SetGateway(gw);
    s.SetSubnetMask(mask);
    EXPECT_EQ(s.SystemId(), 7);
    EXPECT_EQ(s.RunSwitchPushTime(), 3);
    EXPECT_EQ(s.DcOutput(), 2);
    EXPECT_EQ(s.channels[7].onDelay, 240);
    EXPECT_EQ(s.ChannelOffDelay(7), 17);
    EXPECT_EQ(memcmp(s.MacAddress(), mac, 6), 0);
    EXPECT_EQ(memcmp(s.IpAddress(), ip, 4), 0);
    EXPECT_EQ(memcmp(s.Gateway(), gw, 4), 0);
    EXPECT_EQ(memcmp(s.SubnetMask(), mask, 4), 0);
    // The setters leave this field alone, so it keeps the zero it started with.
    EXPECT_EQ(s.reserved70, 0);
}

// The lock is bit 0 of the option byte: 0x06 becomes 0x07 when it is set and returns to 0x06 when
// it is cleared, with bits 1 and 2 untouched.
TEST(ControllerSettings, ChannelSwitchLockKeepsTheOtherOptionBits)
{
    ControllerSettings s{};
    s.optionFlags = 0x06;
    EXPECT_FALSE(s.IsChannelSwitchLock());
    s.SetChannelSwitchLock(true);
    EXPECT_EQ(s.OptionFlags(), 0x07);
    EXPECT_TRUE(s.IsChannelSwitchLock());
    s.SetChannelSwitchLock(false);
    EXPECT_EQ(s.OptionFlags(), 0x06);
}
