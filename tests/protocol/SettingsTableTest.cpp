/*
 * Holds the settings table up against the simulator's field list, the language keys and the
 * program's own address functions. The first test pairs each row with a simulator field by block
 * address and compares width, mask, range and channel stride. The second walks every instance of
 * each row through SettingBytes, SettingAddress and SettingWriteSpan, which must agree on where
 * the setting lies. The last looks up each row's text key among the language keys. The tests need
 * no port and share no state.
 */
#include "protocol/SettingsTable.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "sim/ControllerModel.h"
#include "text/LanguageKeys.h"

namespace {

// The bits a row owns in its byte and the values they take on the line.
struct WireRange {
    unsigned mask;
    unsigned low;
    unsigned high;
};

// Only an on/off row owns part of its byte, and its line values run from 0 to onBits within the
// mask. Octets and MAC bytes take the full 0 to 255, whatever low and high the row holds.
WireRange WireRangeOf(const SettingRow& row)
{
    switch (row.form) {
    case SettingForm::Number:
    case SettingForm::Mode:
        return {0xFF, static_cast<unsigned>(row.low), static_cast<unsigned>(row.high)};
    case SettingForm::OnOff:
        return {row.mask, 0, row.onBits};
    case SettingForm::Octets:
    case SettingForm::Mac:
        return {0xFF, 0, 255};
    }
    return {};
}

} // namespace

// The simulator lays out the block on its own, so a wrong address, width or range in the table
// shows here even where the program's tests would read it back the same wrong way.
TEST(SettingsTable, AgreesWithTheSimulatorsLayout)
{
    const std::vector<CControllerModel::SettingField>& fields = CControllerModel::SettingFields();
    ASSERT_EQ(fields.size(), kSettingRowCount) << "one table row for every setting the controller has";
    for (const SettingRow& row : kSettingsTable) {
        const CControllerModel::SettingField* field = nullptr;
        // Matching goes by address and not by position, so the two lists may be ordered
        // differently.
        for (const CControllerModel::SettingField& f : fields)
            if (f.address == static_cast<size_t>(row.address)) field = &f;
        ASSERT_NE(field, nullptr) << row.word << " at block address " << row.address;
        const WireRange range = WireRangeOf(row);
        EXPECT_EQ(field->width, static_cast<size_t>(row.width)) << row.word;
        EXPECT_EQ(field->mask, range.mask) << row.word;
        EXPECT_EQ(field->low, range.low) << row.word;
        EXPECT_EQ(field->high, range.high) << row.word;
        EXPECT_EQ(field->channelStride, static_cast<size_t>(row.channelStride)) << row.word;
    }
}

TEST(SettingsTable, EverySettingLiesInAKeptAreaInsideItsWrite)
{
    for (const SettingRow& row : kSettingsTable)
        for (int k = 0; k < SettingInstances(row); ++k) {
            ControllerSettings settings{};
            // Preset to the area no setting may lie in, so a call that leaves it unset fails the
            // check below.
            SettingsArea area = kSettingsReserved;
            const uint8_t* bytes = SettingBytes(settings, row, k, area);
            ASSERT_NE(bytes, nullptr) << row.word << " " << k;
            // The byte's offset in its area plus the area's start must give the block address: a
            // byte 3 into the area at 32 lies at 35.
            EXPECT_EQ(kSettingsAreas[area].blockAddress + (bytes - settings.AreaBytes(area)), SettingAddress(row, k));
            EXPECT_NE(area, kSettingsReserved) << row.word;
            int address = 0;
            int count = 0;
            ASSERT_TRUE(SettingWriteSpan(row, k, address, count)) << row.word;
            // A write may be wider than the setting but must cover it from first byte to last.
            EXPECT_LE(address, SettingAddress(row, k)) << row.word;
            EXPECT_GE(address + count, SettingAddress(row, k) + row.width) << row.word;
        }
    ControllerSettings settings{};
    SettingsArea area = kSettingsGeneral;
    // Channels run from 0 to 7, so 8 and -1 are the nearest indexes outside.
    EXPECT_EQ(SettingBytes(settings, SettingRowOf(SettingKind::ChannelOnDelay), 8, area), nullptr);
    EXPECT_EQ(SettingBytes(settings, SettingRowOf(SettingKind::ChannelOnDelay), -1, area), nullptr);
}

TEST(SettingsTable, EveryLabelKeyIsALanguageKey)
{
    for (const SettingRow& row : kSettingsTable) {
        bool listed = false;
        for (const wchar_t* key : kLanguageKeys) listed = listed || wcscmp(key, row.textKey) == 0;
        EXPECT_TRUE(listed) << row.word;
    }
}
