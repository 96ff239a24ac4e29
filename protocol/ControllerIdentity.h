#pragma once
// The controller's identity: the 24-byte payload of the identity reply (0x46), and the
// whole 30-byte reply frame as the command layer keeps it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 1)
struct ControllerIdentity {
    static constexpr size_t kNameFieldLength = 20;
    static constexpr uint32_t kManualControlVersion = 0x02050601; // 2.5.6.1

    // ASCII model name, NUL-terminated within the first 19 bytes; the last byte of the
    // field is the model code.
    uint8_t modelName[kNameFieldLength];
    // major, minor, third, fourth component
    uint8_t firmwareVersion[4];

    // The name up to its NUL, read inside the first 19 bytes only: a name without a NUL
    // ends there and never runs into the model code or the version.
    std::string ModelName() const
    {
        size_t n = 0;
        while (n < kNameFieldLength - 1 && modelName[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(modelName), n);
    }
    // Non-zero for every controller; 0 while no identity is held.
    uint8_t ModelCode() const { return modelName[kNameFieldLength - 1]; }
    bool HasModel() const { return ModelCode() != 0; }

    uint8_t FirmwareMajor() const { return firmwareVersion[0]; }
    uint8_t FirmwareMinor() const { return firmwareVersion[1]; }
    uint8_t FirmwareThird() const { return firmwareVersion[2]; }
    uint8_t FirmwareFourth() const { return firmwareVersion[3]; }
    // The four components as one number, the first most significant.
    uint32_t FirmwareVersionNumber() const
    {
        return (static_cast<uint32_t>(firmwareVersion[0]) << 24) | (static_cast<uint32_t>(firmwareVersion[1]) << 16) |
               (static_cast<uint32_t>(firmwareVersion[2]) << 8) | static_cast<uint32_t>(firmwareVersion[3]);
    }
    // The version as "2.5.6.1".
    std::string FirmwareVersionText() const
    {
        return std::to_string(firmwareVersion[0]) + "." + std::to_string(firmwareVersion[1]) + "." +
               std::to_string(firmwareVersion[2]) + "." + std::to_string(firmwareVersion[3]);
    }
    // Firmware from 2.5.6.1 on lets channels be put under manual control.
    bool SupportsManualControl() const { return FirmwareVersionNumber() >= kManualControlVersion; }

    bool ModelNameHolds(const char* part) const { return ModelName().find(part) != std::string::npos; }
    // Models with "FOD" in their name have the DC output.
    bool HasDcOutput() const { return ModelNameHolds("FOD"); }
    // Models with "FON" or "FODN" in their name have the network port.
    bool HasNetwork() const { return ModelNameHolds("FON") || ModelNameHolds("FODN"); }
};

// The identity reply exactly as received, start byte to end byte.
struct ControllerIdentityFrame {
    uint8_t start;   // 0xF1
    uint8_t address; // 0x41 once an identity has been stored
    uint8_t zero;
    uint8_t code; // 0x46
    ControllerIdentity identity;
    uint8_t checksum;
    uint8_t end; // 0xF2

    // The address byte is 0x41 exactly while an identity is held (the record is zero
    // from start and after every disconnect).
    bool IsHeld() const { return address == 0x41; }
    const uint8_t* Bytes() const { return &start; }
};
#pragma pack(pop)

static_assert(sizeof(ControllerIdentity) == 24, "the identity payload is 24 bytes");
static_assert(sizeof(ControllerIdentityFrame) == 30, "the identity reply is 30 bytes");
static_assert(offsetof(ControllerIdentityFrame, identity) == 4, "the payload follows the code");
