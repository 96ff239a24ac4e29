/*
 * Works out on a copy of the settings what the planned writes would send, and words them for the
 * console. PreviewWrites takes the writes in order, stores the changes of each into the copy, then
 * reads the bytes to show back out of it through RecordByte. WriteDescription words the write, and
 * PreviewLine adds the bytes in hex.
 */
#include "cli/WritePreview.h"
#include <cstdio>

namespace {

// The network settings go out as their whole area, one write.
constexpr int kNetworkAddress = 64;

// The record's byte at a block address; null for an address that no kept area holds.
const uint8_t* RecordByte(const ControllerSettings& settings, int address)
{
    for (int area = 0; area < kSettingsAreaCount; ++area) {
        const SettingsAreaLayout& layout = kSettingsAreas[area];
        // The end is exclusive: an area of 29 bytes at 64 holds the addresses 64 to 92.
        if (address >= layout.blockAddress && address < layout.blockAddress + static_cast<int>(layout.length))
            return settings.AreaBytes(static_cast<SettingsArea>(area)) + (address - layout.blockAddress);
    }
    return nullptr;
}

} // namespace

std::string WriteDescription(const SettingWrite& write)
{
    if (write.IsNetwork()) {
        std::string text = "network settings (29 bytes at block address 64):";
        for (size_t i = 0; i < write.changes.size(); ++i)
            text += std::string(i ? "," : "") + " " + SettingName(write.changes[i]) + " " +
                    SettingValueText(write.changes[i]);
        return text;
    }
    const SettingChange& c = write.changes.front();
    return SettingName(c) + " " + SettingValueText(c) + " (block address " + std::to_string(SettingBlockAddress(c)) +
           ")";
}

std::vector<PreviewWrite> PreviewWrites(const std::vector<SettingWrite>& writes, ControllerSettings settings)
{
    std::vector<PreviewWrite> preview;
    for (const SettingWrite& w : writes) {
        if (w.changes.empty()) continue;
        // Changes add up in the copy, so a later write shows the effect of earlier ones on bytes
        // they share; the caller's record is untouched.
        for (const SettingChange& c : w.changes) ApplySettingChange(c, settings);
        PreviewWrite p;
        p.description = WriteDescription(w);
        p.address = w.IsNetwork() ? kNetworkAddress : SettingBlockAddress(w.changes.front());
        const size_t length = w.IsNetwork() ? kSettingsAreas[kSettingsNetwork].length : 1;
        // An address outside the kept areas leaves data empty; the write is still listed, its line
        // ending at the colon.
        if (const uint8_t* first = RecordByte(settings, p.address)) p.data.assign(first, first + length);
        preview.push_back(p);
    }
    return preview;
}

std::string PreviewLine(const PreviewWrite& write)
{
    std::string text = "would write: " + write.description + ":";
    for (uint8_t b : write.data) {
        char hex[4];
        snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(b));
        text += hex;
    }
    return text;
}
