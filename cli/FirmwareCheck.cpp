/*
 * Walks a firmware file block by block and turns the first rule it breaks into a message.
 * CheckFirmwareFile fills the facts as it goes, and FirmwareProblemText needs those same facts for
 * the offset or the trailer it prints.
 */
#include "cli/FirmwareCheck.h"
#include "firmware/FirmwareImage.h"
#include <cstdio>

FirmwareProblem CheckFirmwareFile(const uint8_t* data, size_t size, int modelCode, FirmwareFacts& facts)
{
    facts = FirmwareFacts{};
    if (data == nullptr || size == 0) return FirmwareProblem::Empty;
    if (size > kMaxFirmwareFileSize) return FirmwareProblem::TooLarge;
    facts.streamLength = static_cast<uint32_t>(size - 1);
    facts.trailer = data[size - 1];
    uint64_t offset = 0;
    while (offset < facts.streamLength) {
        // Each block starts with its payload length, high byte first: 01 00 at offset 0 means 256
        // bytes, so the next block starts at 258. Reading offset + 1 stays in the buffer, because
        // the trailer follows the stream. The 2 added for the prefix moves the walk on even for an
        // empty block.
        const uint64_t next = offset + (256u * data[offset] + data[offset + 1]) + 2;
        // Ending exactly at the trailer is allowed; only going past it is an overrun.
        if (next > facts.streamLength) {
            facts.overrunOffset = static_cast<uint32_t>(offset);
            return FirmwareProblem::BlocksOverrun;
        }
        ++facts.blocks;
        offset = next;
    }
    if (modelCode >= 0 && facts.trailer != modelCode) return FirmwareProblem::WrongModel;
    return FirmwareProblem::None;
}

std::string FirmwareProblemText(FirmwareProblem problem, const FirmwareFacts& facts, int modelCode,
                                const std::string& modelName)
{
    char text[512];
    switch (problem) {
    case FirmwareProblem::None:
        return std::string();
    case FirmwareProblem::Empty:
        return "the firmware file is empty: choose a firmware image (.bin) for this power sequencer";
    case FirmwareProblem::TooLarge:
        return "the file is larger than 16 MiB, so it is not a firmware image: choose the .bin file for this power "
               "sequencer";
    case FirmwareProblem::BlocksOverrun:
        snprintf(text, sizeof text,
                 "the file is not a usable firmware image: its block at offset %u runs past the end of the file "
                 "(the file is damaged or not a firmware image); get the image again",
                 static_cast<unsigned>(facts.overrunOffset));
        return text;
    case FirmwareProblem::WrongModel:
        snprintf(text, sizeof text,
                 "the image is for model code 0x%02X, but the power sequencer is %s with model code 0x%02X: "
                 "choose the image made for this model",
                 static_cast<unsigned>(facts.trailer), modelName.c_str(), static_cast<unsigned>(modelCode & 0xFF));
        return text;
    }
    return std::string();
}
