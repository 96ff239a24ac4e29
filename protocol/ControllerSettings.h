#pragma once
// The parts of the controller's 127-byte settings block that the utility keeps: five
// areas, 69 bytes, each at a base address of the block. Bytes the controller gives no
// meaning to here are kept as read, so that a write of a whole area sends them back
// unchanged.
#include <cstddef>
#include <cstdint>

// The five kept areas of the settings block, in the order they lie in the record.
enum SettingsArea {
    kSettingsGeneral = 0,  // block addresses 16 to 20
    kSettingsChannels = 1, // 32 to 55
    kSettingsNetwork = 2,  // 64 to 92
    kSettingsReserved = 3, // 96 to 103, never written
    kSettingsOptions = 4,  // 112 to 114
    kSettingsAreaCount = 5,
};

struct SettingsAreaLayout {
    int blockAddress; // base address in the controller's block
    size_t offset;    // where the area starts in ControllerSettings
    size_t length;
};

// Base address, place in the record and size of each area, indexed by SettingsArea.
constexpr SettingsAreaLayout kSettingsAreas[kSettingsAreaCount] = {
    {16, 0, 5}, {32, 5, 24}, {64, 29, 29}, {96, 58, 8}, {112, 66, 3},
};

// The settings block as the controller reports it.
constexpr int kSettingsBlockLength = 127;

#pragma pack(push, 1)
struct ChannelSettings {
    static constexpr uint8_t kModeNormal = 0;
    static constexpr uint8_t kModeManual = 2;
    static constexpr uint8_t kMaxDelay = 240; // seconds

    uint8_t mode;     // 0 normal, 2 manual control; any other value reads as not manual
    uint8_t onDelay;  // seconds before the channel switches on in the sequence
    uint8_t offDelay; // seconds before the channel switches off in the sequence
};

struct ControllerSettings {
    static constexpr int kChannels = 8;
    static constexpr uint8_t kChannelSwitchLock = 0x01;
    static constexpr uint8_t kMinSystemId = 1;
    static constexpr uint8_t kMaxSystemId = 250;
    static constexpr uint8_t kMaxPushTime = 10; // seconds

    enum DcOutputMode : uint8_t {
        kDcNotControlled = 0,
        kDcAlwaysOn = 1,
        kDcLinkedToPower = 2
    };

    // Area at 16
    uint8_t statusRequestArg;  // 16: sent as the payload of the status request
    uint8_t systemId;          // 17: 1 to 250
    uint8_t runSwitchPushTime; // 18: 0 to 10 s the front RUN switch is to be held
    uint8_t dcOutputMode;      // 19: DcOutputMode
    uint8_t reserved20;        // 20
    // Area at 32: channel i+1 at 32 + 3i
    ChannelSettings channels[kChannels];
    // Area at 64: the network settings
    uint8_t macAddress[6];  // 64 to 69, first byte first
    uint8_t reserved70;     // 70
    uint8_t ipAddress[4];   // 71 to 74, first octet first
    uint8_t gateway[4];     // 75 to 78
    uint8_t subnetMask[4];  // 79 to 82
    uint8_t reserved83[10]; // 83 to 92
    // Area at 96, never written
    uint8_t reserved96[8]; // 96 to 103
    // Area at 112
    uint8_t optionFlags;    // 112: bit 0 channelSwitchLock, other bits kept as read
    uint8_t reserved113[2]; // 113, 114

    // The first byte of an area inside the record.
    uint8_t* AreaBytes(SettingsArea area) { return reinterpret_cast<uint8_t*>(this) + kSettingsAreas[area].offset; }
    const uint8_t* AreaBytes(SettingsArea area) const
    {
        return reinterpret_cast<const uint8_t*>(this) + kSettingsAreas[area].offset;
    }

    uint8_t StatusRequestArg() const { return statusRequestArg; }
    uint8_t SystemId() const { return systemId; }
    void SetSystemId(uint8_t id) { systemId = id; }
    uint8_t RunSwitchPushTime() const { return runSwitchPushTime; }
    void SetRunSwitchPushTime(uint8_t seconds) { runSwitchPushTime = seconds; }
    uint8_t DcOutput() const { return dcOutputMode; }
    void SetDcOutput(uint8_t mode) { dcOutputMode = mode; }

    // Channels by index 0..7 (channel index + 1). An index outside reads as 0 / not
    // manual and is not written.
    static bool IsChannelIndex(int index) { return index >= 0 && index < kChannels; }
    uint8_t ChannelMode(int index) const { return IsChannelIndex(index) ? channels[index].mode : 0; }
    bool IsChannelManual(int index) const { return ChannelMode(index) == ChannelSettings::kModeManual; }
    void SetChannelManual(int index, bool manual)
    {
        if (IsChannelIndex(index))
            channels[index].mode = manual ? ChannelSettings::kModeManual : ChannelSettings::kModeNormal;
    }
    uint8_t ChannelOnDelay(int index) const { return IsChannelIndex(index) ? channels[index].onDelay : 0; }
    void SetChannelOnDelay(int index, uint8_t seconds)
    {
        if (IsChannelIndex(index)) channels[index].onDelay = seconds;
    }
    uint8_t ChannelOffDelay(int index) const { return IsChannelIndex(index) ? channels[index].offDelay : 0; }
    void SetChannelOffDelay(int index, uint8_t seconds)
    {
        if (IsChannelIndex(index)) channels[index].offDelay = seconds;
    }

    const uint8_t* MacAddress() const { return macAddress; }
    void SetMacAddress(const uint8_t mac[6])
    {
        for (int i = 0; i < 6; ++i) macAddress[i] = mac[i];
    }
    const uint8_t* IpAddress() const { return ipAddress; }
    void SetIpAddress(const uint8_t octets[4])
    {
        for (int i = 0; i < 4; ++i) ipAddress[i] = octets[i];
    }
    const uint8_t* Gateway() const { return gateway; }
    void SetGateway(const uint8_t octets[4])
    {
        for (int i = 0; i < 4; ++i) gateway[i] = octets[i];
    }
    const uint8_t* SubnetMask() const { return subnetMask; }
    void SetSubnetMask(const uint8_t octets[4])
    {
        for (int i = 0; i < 4; ++i) subnetMask[i] = octets[i];
    }

    uint8_t OptionFlags() const { return optionFlags; }
    bool IsChannelSwitchLock() const { return (optionFlags & kChannelSwitchLock) != 0; }
    // Only bit 0 changes; the other option bits go back as read.
    void SetChannelSwitchLock(bool on)
    {
        optionFlags =
            static_cast<uint8_t>(on ? (optionFlags | kChannelSwitchLock) : (optionFlags & ~kChannelSwitchLock));
    }
};
#pragma pack(pop)

static_assert(sizeof(ChannelSettings) == 3, "a channel entry is 3 bytes");
static_assert(sizeof(ControllerSettings) == 69, "the kept settings are 69 bytes");
static_assert(offsetof(ControllerSettings, channels) == 5, "channel area follows the general area");
static_assert(offsetof(ControllerSettings, macAddress) == 29, "network area follows the channel area");
static_assert(offsetof(ControllerSettings, reserved96) == 58, "reserved area follows the network area");
static_assert(offsetof(ControllerSettings, optionFlags) == 66, "option area comes last");
static_assert(offsetof(ControllerSettings, ipAddress) == 29 + 7, "IP address at block address 71");
static_assert(offsetof(ControllerSettings, reserved83) == 29 + 19, "reserved bytes at block address 83");
