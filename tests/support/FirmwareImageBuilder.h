#pragma once
// Firmware images for the tests, the soak runs and the benchmark: blocks of a two-byte
// big-endian length and that many pseudo-random bytes, then the trailer byte (the model code
// the boot loader checks). The same seed gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FirmwareImageBuilder {
    // One block per entry of payloads, with that many bytes; blocks, if given, receives
    // each block as it is in the image.
    static std::vector<uint8_t> Make(const std::vector<size_t>& payloads, uint8_t trailer, uint32_t seed,
                                     std::vector<std::vector<uint8_t>>* blocks = nullptr)
    {
        std::vector<uint8_t> image;
        for (size_t n : payloads) {
            const size_t start = image.size();
            image.push_back(uint8_t(n >> 8));
            image.push_back(uint8_t(n & 0xFF));
            for (size_t i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                image.push_back(uint8_t(seed >> 24));
            }
            if (blocks) blocks->emplace_back(image.begin() + std::ptrdiff_t(start), image.end());
        }
        image.push_back(trailer);
        return image;
    }

    // `count` blocks of `payload` bytes each.
    static std::vector<uint8_t> Make(size_t count, size_t payload, uint8_t trailer, uint32_t seed)
    {
        return Make(std::vector<size_t>(count, payload), trailer, seed);
    }
};
