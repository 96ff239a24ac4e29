#include "protocol/SettingsBlock.h"

#include <cstring>

#include "protocol/FrameCodec.h"

void StoreSettingsAreas(const uint8_t* blockData, int areas, ControllerSettings& settings)
{
    for (int area = 0; area < areas && area < kSettingsAreaCount; ++area) {
        const SettingsAreaLayout& layout = kSettingsAreas[area];
        memcpy(settings.AreaBytes(static_cast<SettingsArea>(area)), blockData + layout.blockAddress, layout.length);
    }
}

bool BeginsSettingsBlockReply(const uint8_t* head, size_t count)
{
    constexpr uint8_t kBlockReply = 0x47;
    // Byte 2 is not looked at: a controller may put its bus address or system id there.
    return head != nullptr && count >= Frame::kBlockHeaderLength && head[0] == Frame::kStart &&
           head[1] == Frame::kAddress && head[3] == kBlockReply && ReadLe32(head + 4) == 0 &&
           ReadLe16(head + 8) == kSettingsBlockLength;
}

int ArrivedSettingsAreas(const uint8_t* head, size_t count, ControllerSettings& preview)
{
    preview = ControllerSettings{};
    if (!BeginsSettingsBlockReply(head, count)) return 0;
    const size_t held = count - Frame::kBlockHeaderLength;
    int areas = 0;
    while (areas < kSettingsAreaCount &&
           static_cast<size_t>(kSettingsAreas[areas].blockAddress + kSettingsAreas[areas].length) <= held)
        ++areas;
    StoreSettingsAreas(head + Frame::kBlockHeaderLength, areas, preview);
    return areas;
}
