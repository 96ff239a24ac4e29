/*
 * Checks the decision logic behind the settings page by calling its rule functions with plain
 * records and comparing their answers with fixed expectations. Small builders make an identity or
 * a status record, and tables of cases feed these to the rules, so no window or device takes part.
 * Status flags, lock bits and channel states go in as raw bytes, which also pins down the bit
 * layout the rules rely on. The tests share no mutable state and can run in any order.
 */
#include "settings/SettingsPageRules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resources/PageDefIds.h"
#include "tests/support/IdentityRecord.h"

namespace {
ControllerIdentity Identity(const char* name, uint8_t a = 2, uint8_t b = 5, uint8_t c = 6, uint8_t d = 1)
{
    return MakeIdentity(name, 0x38, a, b, c, d);
}

// Bit k of lock stands for channel k. The channel states are split: channels 0 to 3 sit in the low
// four bits of low, channels 4 to 7 in the low four bits of high.
ControllerStatus Status(uint8_t flags, uint8_t lock = 0, uint8_t high = 0, uint8_t low = 0)
{
    ControllerStatus s{};
    s.stateFlags = flags;
    s.channelEditLock = lock;
    s.channelStatesHigh = high;
    s.channelStatesLow = low;
    return s;
}

// Block address of a byte inside the settings record.
int BlockAddress(const ControllerSettings& s, SettingsArea area, const uint8_t* p)
{
    // The pointer must lie in the given area of this same record, because subtracting pointers
    // into different objects has no defined result.
    return kSettingsAreas[area].blockAddress + static_cast<int>(p - s.AreaBytes(area));
}

TEST(SettingsPageRules, ModelNameDecidesTheOptionalSections)
{
    struct Case {
        const char* name;
        bool trace;
        bool dc;
        bool network;
    } cases[] = {
        {"ZE-FO8", false, false, false}, {"ZE-FOD8", false, true, false}, {"ZE-FON8", false, false, true},
        {"ZE-FODN8", false, true, true}, {"fodn", false, false, false}, // the test is case-sensitive
        {"ZE-FO8", true, true, true},                                   // the debug trace shows both
        {"", true, true, true},          {"", false, false, false},     // no identity: both hidden
    };
    for (const Case& c : cases) {
        ControllerIdentity id = Identity(c.name);
        EXPECT_EQ(c.dc, ShowsDcOutputSection(id, c.trace)) << c.name << " trace " << c.trace;
        EXPECT_EQ(c.network, ShowsNetworkSection(id, c.trace)) << c.name << " trace " << c.trace;
    }
    // A value-initialised record must behave like an empty name and hide both sections.
    ControllerIdentity none{};
    EXPECT_FALSE(ShowsDcOutputSection(none, false));
    EXPECT_FALSE(ShowsNetworkSection(none, false));
}

TEST(SettingsPageRules, RecordValuesAreClampedToTheSpinRange)
{
    // The last two rows pass the bounds in reverse order: 20 in 10..0 must give 10 and 5 must stay
    // 5. A plain std::clamp would not do, since it requires the lower bound not to exceed the
    // upper.
    struct Case {
        int value, lower, upper, shown;
    } cases[] = {
        {0, 1, 250, 1},  {251, 1, 250, 250}, {255, 1, 250, 250}, {7, 1, 250, 7},     {1, 1, 250, 1}, {250, 1, 250, 250},
        {11, 0, 10, 10}, {0, 0, 10, 0},      {241, 0, 240, 240}, {120, 0, 240, 120}, {5, 10, 0, 5},  {20, 10, 0, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, ClampToSpinRange(c.value, c.lower, c.upper))
            << c.value << " in " << c.lower << ".." << c.upper;
}

TEST(SettingsPageRules, ManualControlNeedsFirmware2561AndAnUnlockedChannel)
{
    const ControllerStatus unlocked = Status(0, 0x00);
    // 0xA5 is 1010 0101 in binary, so channels 0, 2, 5 and 7 are locked and 1, 3, 4 and 6 remain
    // available.
    const ControllerStatus someLocked = Status(0, 0xA5);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FALSE(IsManualControlOffered(Identity("FODN", 2, 5, 6, 0), unlocked, k));
        EXPECT_FALSE(IsManualControlOffered(Identity("FODN", 1, 255, 255, 255), unlocked, k));
        EXPECT_TRUE(IsManualControlOffered(Identity("FODN", 2, 5, 6, 1), unlocked, k));
        EXPECT_TRUE(IsManualControlOffered(Identity("FODN", 3, 0, 0, 0), unlocked, k));
        EXPECT_EQ(((0xA5 >> k) & 1) == 0, IsManualControlOffered(Identity("FODN", 2, 5, 6, 1), someLocked, k)) << k;
    }
    // With no identity the version is too low, so even an unlocked channel gets no manual control.
    EXPECT_FALSE(IsManualControlOffered(ControllerIdentity{}, unlocked, 0));
}

TEST(SettingsPageRules, DelaysEditableOnlyUnlockedInNormalMode)
{
    EXPECT_TRUE(AreChannelDelaysEditable(false, 0));
    EXPECT_FALSE(AreChannelDelaysEditable(true, 0));
    EXPECT_FALSE(AreChannelDelaysEditable(false, 2));
    EXPECT_FALSE(AreChannelDelaysEditable(false, 1)); // any other mode counts as not normal
    EXPECT_FALSE(AreChannelDelaysEditable(false, 0xFF));
    EXPECT_FALSE(AreChannelDelaysEditable(true, 2));
}

TEST(SettingsPageRules, BlinkShowsOnForOddTicks)
{
    EXPECT_FALSE(IsBlinkTickOn(0));
    EXPECT_TRUE(IsBlinkTickOn(1));
    EXPECT_FALSE(IsBlinkTickOn(2));
    // The highest 32-bit tick is odd and wraps to 0, which is even, so the blinking keeps
    // alternating across the overflow.
    EXPECT_TRUE(IsBlinkTickOn(0xFFFFFFFFu));
}

TEST(SettingsPageRules, ChannelButtonSwitchesToTheOppositeOfTheShownState)
{
    // The mask is 1 << channel across all eight channels, even though the state comes from two
    // bytes. The value equals the mask to switch on and is 0 to switch off. For channel 7 with
    // high 0x07 and low 0xFF, bit 3 of high is clear, so the channel counts as off and the value
    // is 0x80.
    struct Case {
        int channel;
        uint8_t high, low;
        uint8_t mask, value;
    } cases[] = {
        {2, 0x00, 0x04, 0x04, 0x00},                              // #03 on -> off: payload 00 04 00 00
        {2, 0x00, 0x00, 0x04, 0x04},                              // #03 off -> on
        {0, 0x00, 0x0E, 0x01, 0x01},                              // other channels do not matter
        {3, 0x0F, 0x08, 0x08, 0x00}, {4, 0x01, 0x00, 0x10, 0x00}, // #05 lives in bit 0 of the high byte
        {4, 0x00, 0x0F, 0x10, 0x10}, {7, 0x08, 0x00, 0x80, 0x00},
        {7, 0x07, 0xFF, 0x80, 0x80}, {0, 0x00, 0xF0, 0x01, 0x01}, // unused high bits of the low byte are ignored
    };
    for (const Case& c : cases) {
        ChannelSwitch s = ChannelButtonSwitch(c.channel, Status(0, 0, c.high, c.low));
        EXPECT_TRUE(s.send) << c.channel;
        EXPECT_EQ(c.mask, s.mask) << c.channel;
        EXPECT_EQ(c.value, s.value) << c.channel;
    }
}

TEST(SettingsPageRules, ChannelButtonsSendNothingWhileRunBypassOrBlink)
{
    // RUN is 0x01, bypass 0x04 and blink 0x40; any one of them is enough to block sending,
    // whatever the other bits say.
    for (uint8_t flags : {0x01, 0x04, 0x40, 0x45, 0xFF})
        for (int k = 0; k < 8; ++k)
            EXPECT_FALSE(ChannelButtonSwitch(k, Status(flags, 0, 0x0F, 0x0F)).send) << int(flags) << " " << k;
    // 0xBA combines the five remaining flag bits, so none of them blocks the button, alone or
    // together.
    for (uint8_t flags : {0x02, 0x08, 0x10, 0x20, 0x80, 0xBA})
        EXPECT_TRUE(ChannelButtonSwitch(0, Status(flags)).send) << int(flags);
    // Channel numbers just outside 0..7 must be refused even when no flag blocks sending.
    EXPECT_FALSE(ChannelButtonSwitch(-1, Status(0)).send);
    EXPECT_FALSE(ChannelButtonSwitch(8, Status(0)).send);
}

TEST(SettingsPageRules, BypassAndRunButtonsToggleWithoutGuard)
{
    EXPECT_TRUE(BypassButtonTurnsOn(Status(0x00)));
    EXPECT_TRUE(BypassButtonTurnsOn(Status(0x41))); // RUN and blink do not stop it
    EXPECT_FALSE(BypassButtonTurnsOn(Status(0x04)));
    // The argument is the wanted new state, 1 to start and 0 to stop, and depends on the RUN bit
    // alone: 0x44 has bypass and blink set but still gives 1.
    EXPECT_EQ(1, RunButtonArgument(Status(0x00)));
    EXPECT_EQ(1, RunButtonArgument(Status(0x44)));
    EXPECT_EQ(0, RunButtonArgument(Status(0x01)));
    EXPECT_EQ(0, RunButtonArgument(Status(0x45)));
}

TEST(SettingsPageRules, EachNumberEditWritesItsOwnField)
{
    // Each channel takes three bytes, so the on delay of channel index k is at 33 + 3 * k and the
    // off delay follows it. For k = 7 that gives 54 and 55.
    struct Case {
        int editId;
        int address;
    } cases[] = {
        {IDC_EDIT_SYSTEMID, 17},     {IDC_EDIT_RUNSW_PUSHTIME, 18}, {IDC_EDIT_CH1_ONDELAY, 33},
        {IDC_EDIT_CH1_OFFDELAY, 34}, {IDC_EDIT_CH2_ONDELAY, 36},    {IDC_EDIT_CH2_OFFDELAY, 37},
        {IDC_EDIT_CH8_ONDELAY, 54},  {IDC_EDIT_CH8_OFFDELAY, 55},
    };
    for (const Case& c : cases) {
        ControllerSettings s{};
        SettingsArea area = kSettingsReserved;
        uint8_t* p = StoreNumberEdit(s, c.editId, 0x5A, area);
        // Stops the test here on a null result, because the next lines dereference the pointer.
        ASSERT_NE(nullptr, p) << c.editId;
        EXPECT_EQ(0x5A, *p);
        EXPECT_EQ(c.address, BlockAddress(s, area, p)) << c.editId;
        int changed = 0;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
        // The record starts zeroed and 0x5A is not zero, so counting nonzero bytes over the whole
        // record exposes a stray write anywhere in it.
        for (size_t i = 0; i < sizeof s; ++i) changed += bytes[i] != 0;
        EXPECT_EQ(1, changed) << "only the edit's own byte changes";
    }
    // All sixteen delay edits map to distinct channels and fields.
    for (int k = 0; k < 8; ++k) {
        NumberEdit e{};
        // The on and off delay ids interleave, so each moves by 2 per channel. Renumbering these
        // ids in the resource header breaks the mapping.
        ASSERT_TRUE(FindNumberEdit(IDC_EDIT_CH1_ONDELAY + 2 * k, e));
        EXPECT_EQ(NumberField::OnDelay, e.field);
        EXPECT_EQ(k, e.channel);
        ASSERT_TRUE(FindNumberEdit(IDC_EDIT_CH1_OFFDELAY + 2 * k, e));
        EXPECT_EQ(NumberField::OffDelay, e.field);
        EXPECT_EQ(k, e.channel);
    }
}

TEST(SettingsPageRules, OtherIdsAreNoNumberEdits)
{
    // The ids just past channel 8 and just before channel 1 guard the ends of the delay range,
    // where an id computation could yield a ninth or a negative channel.
    for (int id : {IDC_SPIN_SYSTEMID, IDC_SPIN_RUNSW_PUSHTIME, IDC_SPIN_CH1_ONDELAY, IDC_SPIN_CH8_OFFDELAY,
                   IDC_EDIT_CH8_ONDELAY + 2, IDC_EDIT_CH8_OFFDELAY + 2, IDC_EDIT_CH1_ONDELAY - 1, IDC_EDIT_MAC1,
                   IDT_RUN_BLINK, 0, -1}) {
        NumberEdit e{};
        EXPECT_FALSE(FindNumberEdit(id, e)) << id;
        ControllerSettings s{};
        SettingsArea area = kSettingsGeneral;
        EXPECT_EQ(nullptr, StoreNumberEdit(s, id, 1, area)) << id;
    }
}

TEST(SettingsPageRules, OctetsPackFirstOctetHighest)
{
    const uint8_t ip[4] = {192, 168, 0, 100};
    // In hex the octets 192, 168, 0 and 100 are C0, A8, 00 and 64, read from the top byte down,
    // regardless of the byte order of the machine.
    EXPECT_EQ(0xC0A80064u, PackOctets(ip));
    uint8_t back[4] = {};
    UnpackOctets(0xC0A80064u, back);
    EXPECT_EQ(0, std::memcmp(ip, back, 4));
    const uint8_t zero[4] = {0, 0, 0, 0};
    // Blank means that all four octets are zero; a check that stopped before the last octet would
    // wrongly accept this one.
    const uint8_t lastOnly[4] = {0, 0, 0, 1};
    EXPECT_TRUE(AreOctetsBlank(zero));
    EXPECT_FALSE(AreOctetsBlank(lastOnly));
    EXPECT_FALSE(AreOctetsBlank(ip));
}
} // namespace
