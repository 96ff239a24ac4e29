#pragma once
// The controller's live state: the 6-byte payload of the status reply (0x41). The
// controller answers every switching request with a fresh status.
#include <cstdint>

#pragma pack(push, 1)
struct ControllerStatus {
    static constexpr uint8_t kRun = 0x01;
    static constexpr uint8_t kBypass = 0x04;
    static constexpr uint8_t kRunBlink = 0x40;
    // While any of these is set the channel buttons send nothing.
    static constexpr uint8_t kChannelButtonLock = kRun | kBypass | kRunBlink;
    static constexpr int kChannels = 8;

    uint8_t stateFlags;
    uint8_t unused1;
    uint8_t unused2;
    uint8_t channelEditLock;   // bit i: channel i+1's manual box and delays are locked
    uint8_t channelStatesHigh; // bits 0..3: channels 5..8 on
    uint8_t channelStatesLow;  // bits 0..3: channels 1..4 on

    bool IsRunOn() const { return (stateFlags & kRun) != 0; }
    bool IsBypassOn() const { return (stateFlags & kBypass) != 0; }
    bool IsRunLampBlinking() const { return (stateFlags & kRunBlink) != 0; }
    bool AreChannelButtonsLocked() const { return (stateFlags & kChannelButtonLock) != 0; }

    // Channels are counted by index 0..7 (channel index + 1); other indexes read as clear.
    bool IsChannelEditLocked(int index) const { return IsBit(channelEditLock, index); }
    // The eight channel states in the bit order of the channel switching request:
    // bit i = channel i+1.
    uint8_t ChannelStates() const { return static_cast<uint8_t>((channelStatesHigh << 4) | (channelStatesLow & 0x0F)); }
    bool IsChannelOn(int index) const { return IsBit(ChannelStates(), index); }
    // The channel's lamp: on while the channel is on, and for every channel while BYPASS is on.
    bool IsChannelLampOn(int index) const
    {
        return index >= 0 && index < kChannels && (IsBypassOn() || IsChannelOn(index));
    }

private:
    static bool IsBit(uint8_t bits, int index) { return index >= 0 && index < kChannels && ((bits >> index) & 1) != 0; }
};
#pragma pack(pop)

static_assert(sizeof(ControllerStatus) == 6, "the status payload is 6 bytes");
