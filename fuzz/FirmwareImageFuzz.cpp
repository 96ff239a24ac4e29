// Checks arbitrary files as firmware images and, for those accepted, walks their blocks with
// arbitrary accept/refuse answers. The file is copied into a buffer of exactly its size, so
// AddressSanitizer catches any read past the trailer.
#include "firmware/FirmwareImage.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte is the answer script, the rest the file.
    const uint8_t script = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if (file.empty()) {
        Check(!IsValidFirmwareImage(file.data(), 0, 0));
        return 0;
    }
    const uint8_t model = file.back();
    if (!IsValidFirmwareImage(file.data(), file.size(), model)) return 0;
    Check(!IsValidFirmwareImage(file.data(), file.size(), static_cast<uint8_t>(model + 1)));

    const uint32_t length = static_cast<uint32_t>(file.size() - 1);
    FirmwareCursor cursor;
    uint32_t refusedInRow = 0;
    for (unsigned step = 0; step < 4 * file.size() + 16; ++step) {
        const bool refused = (script >> (step % 8)) & 1;
        const int32_t next = StepFirmwareCursor(file.data(), length, cursor, refused);
        refusedInRow = refused ? refusedInRow + 1 : 0;
        if (next < 0) {
            Check(refusedInRow == 5); // only the fifth refusal in a row ends it
            return 0;
        }
        if (static_cast<uint32_t>(next) >= length) return 0;
        // The block handed out lies inside the stream, never over the trailer.
        Check(cursor.offset == static_cast<uint32_t>(next));
        Check(cursor.blockLength >= 2 && cursor.offset + cursor.blockLength <= length);
    }
    return 0;
}
