#pragma once
// What the program writes to a controller's boot loader before any block, as the tests judge
// the line: the entry request, and whether a run of bytes holds nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace BootLoaderBytes {

inline const std::vector<uint8_t> kEntryRequest = {0xFE, 0xC0, 0x40, 0xFD};

// Whether the bytes are entry requests and nothing else; their count.
inline bool OnlyEntryRequests(const std::vector<uint8_t>& raw, size_t& count)
{
    count = raw.size() / kEntryRequest.size();
    if (raw.size() % kEntryRequest.size() != 0) return false;
    for (size_t i = 0; i < raw.size(); i += kEntryRequest.size())
        if (!std::equal(kEntryRequest.begin(), kEntryRequest.end(), raw.begin() + i)) return false;
    return true;
}

} // namespace BootLoaderBytes
