#pragma once
// The firmware image file and its block cursor, as plain functions over bytes so that
// they can be tested and fuzzed without windows.
//
// A firmware file is a stream of boot loader blocks followed by one trailer byte, the
// model code of the controller the image is for. Each block is a 2-byte big-endian
// payload length L followed by L payload bytes; the blocks tile the stream exactly.
#include <cstddef>
#include <cstdint>

// Larger files are refused before anything is allocated: a real image is a few ten
// kilobytes, so anything this big is not a firmware file.
constexpr uint32_t kMaxFirmwareFileSize = 16u * 1024u * 1024u;

// Checks a whole file image (trailer included): non-empty, not larger than
// kMaxFirmwareFileSize, trailer equal to modelCode, and the blocks of the stream
// ending exactly at the trailer.
bool IsValidFirmwareImage(const uint8_t* data, size_t size, uint8_t modelCode);
// The blocks of the stream of a validated image (its first `length` bytes).
uint32_t CountFirmwareBlocks(const uint8_t* data, uint32_t length);

// The block cursor over a validated image whose stream has `length` bytes.
struct FirmwareCursor {
    uint32_t offset = 0;      // offset of the current block within the stream
    uint32_t blockLength = 0; // bytes of the current block, prefix included; 0 before the first
    uint32_t retries = 0;     // how often in a row the current block has been refused
};

// Moves the cursor after the controller's answer to what was sent last (refused: it did not
// accept it). Returns the offset of the block to send next, a value >= length once every block
// has been accepted, or -1 when the current block has been refused for the fifth time in a row.
// A block is thus sent at most five times in a row; every acceptance starts the count again.
int32_t StepFirmwareCursor(const uint8_t* data, uint32_t length, FirmwareCursor& cursor, bool refused);
