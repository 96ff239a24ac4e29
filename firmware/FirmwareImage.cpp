/*
 * Walks the image's blocks by their length prefixes, to check the image, to count its blocks and
 * to step the upload's cursor; no state is kept between calls.
 */
#include "firmware/FirmwareImage.h"

namespace {

uint32_t BlockSize(const uint8_t* data, uint32_t offset)
{
    // The prefix 01 00 gives 256 + 2 = 258 bytes; even an empty payload gives 2, so the walking
    // loops always advance.
    return (256u * data[offset] + data[offset + 1]) + 2u;
}

} // namespace

bool IsValidFirmwareImage(const uint8_t* data, size_t size, uint8_t modelCode)
{
    if (!data || size == 0 || size > kMaxFirmwareFileSize) return false;
    const uint32_t length = uint32_t(size - 1); // the trailer is not part of the stream
    if (data[length] != modelCode) return false;
    // Inside the loop offset + 1 <= length, so the prefix read never passes the trailer.
    uint64_t offset = 0;
    while (offset < length) offset += BlockSize(data, uint32_t(offset));
    return offset == length;
}

uint32_t CountFirmwareBlocks(const uint8_t* data, uint32_t length)
{
    uint32_t blocks = 0;
    for (uint64_t offset = 0; data && offset < length; offset += BlockSize(data, uint32_t(offset))) ++blocks;
    return blocks;
}

int32_t StepFirmwareCursor(const uint8_t* data, uint32_t length, FirmwareCursor& cursor, bool refused)
{
    if (refused) {
        const uint32_t n = cursor.retries++;
        // The first four refusals find 0 to 3 here; the fifth finds 4 and gives up.
        if (n >= 4) return -1;
    } else {
        // Before the first block blockLength is 0, so the first acceptance stays at offset 0.
        cursor.offset += cursor.blockLength;
        cursor.retries = 0;
        if (cursor.offset >= length) return int32_t(cursor.offset);
    }
    if (cursor.offset < length) cursor.blockLength = BlockSize(data, cursor.offset);
    return int32_t(cursor.offset);
}
