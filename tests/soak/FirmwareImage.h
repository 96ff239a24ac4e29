#pragma once
// A firmware image for the runs that upload one: `blocks` blocks, each a two-byte big-endian
// length and `payload` pseudo-random bytes, then the trailer byte (the model code the boot
// loader checks). The same seed gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FirmwareImage {
    static std::vector<uint8_t> Make(size_t blocks, size_t payload, uint8_t trailer, uint32_t seed)
    {
        std::vector<uint8_t> image;
        image.reserve(blocks * (payload + 2) + 1);
        for (size_t b = 0; b < blocks; ++b) {
            image.push_back(uint8_t(payload >> 8));
            image.push_back(uint8_t(payload & 0xFF));
            for (size_t i = 0; i < payload; ++i) {
                seed = seed * 1664525u + 1013904223u;
                image.push_back(uint8_t(seed >> 24));
            }
        }
        image.push_back(trailer);
        return image;
    }
};
