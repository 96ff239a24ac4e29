#pragma once
// Tells why a firmware file would not load, so that the upgrade command can say what is
// wrong with it. The firmware holder itself only answers valid or not; this walks the same
// rules (trailer byte = model code, blocks ending exactly at the trailer) and names the one
// that fails. No windows here.
#include <cstddef>
#include <cstdint>
#include <string>

enum class FirmwareProblem {
    None,
    Empty,
    TooLarge,
    BlocksOverrun,
    WrongModel
};

struct FirmwareFacts {
    uint32_t streamLength = 0;  // bytes of the block stream (file size - 1)
    uint32_t blocks = 0;        // blocks that fit inside the stream
    uint8_t trailer = 0;        // the model code the image is for
    uint32_t overrunOffset = 0; // offset of the block that runs past the trailer
};

// modelCode < 0: the model is not known yet (no controller), only the blocks are checked.
FirmwareProblem CheckFirmwareFile(const uint8_t* data, size_t size, int modelCode, FirmwareFacts& facts);
// What is wrong and what to do, for the console.
std::string FirmwareProblemText(FirmwareProblem problem, const FirmwareFacts& facts, int modelCode,
                                const std::string& modelName);
