#include "protocol/SettingsBlock.h"

#include <cstring>

#include "protocol/FrameCodec.h"

void StoreSettingsAreas(const uint8_t* blockData, int areas, ControllerSettings& settings)
{
    // No length is passed, so the caller must hold the bytes of the areas it asks for.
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
