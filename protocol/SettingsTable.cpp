/*
 * Turns the rows of kSettingsTable into places in a ControllerSettings record, values, write spans
 * and decisions on what to offer. A row and a channel index give a block address, FindSettingsArea
 * finds the kept area around it, and SettingBytes makes of both the pointer that SettingValue and
 * StoreSettingValue work through. A lookup that misses answers null or false. Apart from the
 * address-sorted list, the functions keep no state.
 */
#include "protocol/SettingsTable.h"

#include <algorithm>

namespace {

bool IsChannelIndexOf(const SettingRow& row, int channelIndex)
{
    return !IsChannelRow(row) || ControllerSettings::IsChannelIndex(channelIndex);
}

} // namespace

const std::vector<const SettingRow*>& SettingRowsByAddress()
{
    // Built on the first call and kept from then on; the pointers stay good because the table
    // itself is static. The switch lock, third in the table, comes last here with address 112.
    static const std::vector<const SettingRow*> rows = [] {
        std::vector<const SettingRow*> sorted;
        for (const SettingRow& row : kSettingsTable) sorted.push_back(&row);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const SettingRow* a, const SettingRow* b) { return a->address < b->address; });
        return sorted;
    }();
    return rows;
}

const SettingRow* FindSettingWord(const std::string& word, bool channelSetting)
{
    for (const SettingRow& row : kSettingsTable)
        if (IsChannelRow(row) == channelSetting && word == row.word) return &row;
    return nullptr;
}

std::vector<std::string> SettingWords(bool channelSettings)
{
    std::vector<std::string> words;
    for (const SettingRow& row : kSettingsTable)
        if (IsChannelRow(row) == channelSettings) words.push_back(row.word);
    return words;
}

bool FindSettingsArea(int address, int count, SettingsArea& area)
{
    for (int a = 0; a < kSettingsAreaCount; ++a) {
        const SettingsAreaLayout& layout = kSettingsAreas[a];
        // The lower bound must be tested before the cast: an address one below the area would give
        // the largest size_t, and adding a count of 1 would wrap it to 0 and pass.
        if (address >= layout.blockAddress && count >= 0 &&
            static_cast<size_t>(address - layout.blockAddress) + static_cast<size_t>(count) <= layout.length) {
            area = static_cast<SettingsArea>(a);
            return true;
        }
    }
    return false;
}

uint8_t* SettingBytes(ControllerSettings& settings, const SettingRow& row, int channelIndex, SettingsArea& area)
{
    if (!IsChannelIndexOf(row, channelIndex)) return nullptr;
    // The on delay of channel index 2 lies at 33 + 3 * 2 = 39; the area's own block address is
    // then taken off to index its bytes.
    const int address = SettingAddress(row, channelIndex);
    if (!FindSettingsArea(address, row.width, area)) return nullptr;
    return settings.AreaBytes(area) + (address - kSettingsAreas[area].blockAddress);
}

const uint8_t* SettingBytes(const ControllerSettings& settings, const SettingRow& row, int channelIndex)
{
    SettingsArea area = kSettingsGeneral;
    // The cast only lets both overloads share one lookup, which computes a pointer and writes
    // nothing but the local area.
    return SettingBytes(const_cast<ControllerSettings&>(settings), row, channelIndex, area);
}

bool SettingWriteSpan(const SettingRow& row, int channelIndex, int& address, int& count)
{
    if (!IsChannelIndexOf(row, channelIndex)) return false;
    if (row.write == SettingWriteUnit::NetworkArea) {
        address = kSettingsAreas[kSettingsNetwork].blockAddress;
        count = static_cast<int>(kSettingsAreas[kSettingsNetwork].length);
    } else {
        address = SettingAddress(row, channelIndex);
        count = 1;
    }
    return true;
}

int SettingValue(const ControllerSettings& settings, const SettingRow& row, int channelIndex)
{
    const uint8_t* byte = SettingBytes(settings, row, channelIndex);
    if (!byte) return 0;
    // Manual control owns the whole byte (mask 0xFF), so a mode other than kModeManual reads as
    // off.
    if (row.form == SettingForm::OnOff) return (*byte & row.mask) == row.onBits ? 1 : 0;
    return *byte;
}

void StoreSettingValue(ControllerSettings& settings, const SettingRow& row, int channelIndex, int value)
{
    SettingsArea area = kSettingsGeneral;
    uint8_t* byte = SettingBytes(settings, row, channelIndex, area);
    if (!byte) return;
    // The value is not checked against low and high here, and a number keeps only its low eight
    // bits: 256 is stored as 0.
    if (row.form == SettingForm::OnOff)
        *byte = static_cast<uint8_t>((*byte & ~row.mask) | (value != 0 ? row.onBits : 0));
    else
        *byte = static_cast<uint8_t>(value);
}

const char* SettingModeName(const SettingRow& row, int value)
{
    if (row.form != SettingForm::Mode || !row.modeNames || value < row.low || value > row.high) return nullptr;
    return row.modeNames[value - row.low];
}

bool ParseSettingMode(const SettingRow& row, const std::string& text, int& value)
{
    for (int v = row.low; v <= row.high; ++v) {
        const char* name = SettingModeName(row, v);
        // A number must match its plain decimal text, so "1" is taken and "01" is not; value stays
        // untouched on false.
        if ((name && text == name) || text == std::to_string(v)) {
            value = v;
            return true;
        }
    }
    return false;
}

bool IsSettingShown(const SettingRow& row, const ControllerIdentity& identity)
{
    switch (row.offer) {
    case SettingOffer::DcOutputModels:
        return identity.HasDcOutput();
    case SettingOffer::NetworkModels:
        return identity.HasNetwork();
    case SettingOffer::AllModels:
    case SettingOffer::ManualControlFirmware:
        return true;
    }
    return true;
}

bool IsSettingOffered(const SettingRow& row, const ControllerIdentity& identity)
{
    // Firmware is asked about only here, as IsSettingShown answers true for such a row.
    if (row.offer == SettingOffer::ManualControlFirmware) return identity.SupportsManualControl();
    return IsSettingShown(row, identity);
}

bool IsChannelSettingEditable(const SettingRow& row, bool locked, uint8_t mode)
{
    return !locked && (!row.onlyInNormalMode || mode == ChannelSettings::kModeNormal);
}
