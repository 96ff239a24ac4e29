/*
 * Builds the byte vectors that tests send or compare, and cuts a given input until nothing more
 * can be cut. The reply builders only lay out a payload and pass it to ReplyFrame, which leaves
 * the framing to BuildFrame. CutAll works on its own copy of the input and returns the frames, the
 * number of drops and the remainder.
 */
#pragma once
// Byte helpers for the protocol tests: hex text, reply frames, and the pump's loop over
// the pure cutting step.
#include "protocol/FrameCodec.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(static_cast<uint8_t>(std::strtoul(word.c_str(), nullptr, 16)));
    return out;
}

inline std::vector<uint8_t> ReplyFrame(uint8_t code, const std::vector<uint8_t>& payload)
{
    // Four bytes go before the payload (F1 41 00 and the code), two behind it (checksum and F2);
    // an empty payload thus gives 6 bytes.
    std::vector<uint8_t> frame(payload.size() + 6);
    BuildFrame(frame.data(), frame.size(), code, payload.data(), payload.size());
    return frame;
}

inline std::vector<uint8_t> IdentityReply(const char* name, uint8_t code, uint8_t v0, uint8_t v1, uint8_t v2,
                                          uint8_t v3)
{
    std::vector<uint8_t> payload(24, 0);
    // A name of 19 letters or more fills its field without a terminating zero, and the model code
    // follows directly at byte 19.
    const size_t n = strlen(name) < 19 ? strlen(name) : 19;
    memcpy(payload.data(), name, n);
    payload[19] = code;
    payload[20] = v0;
    payload[21] = v1;
    payload[22] = v2;
    payload[23] = v3;
    return ReplyFrame(0x46, payload);
}

inline std::vector<uint8_t> BlockReply(uint32_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> payload(6 + data.size());
    WriteLe32(payload.data(), address);
    // The length field has 16 bits, so data above 65535 bytes would be announced with a wrapped
    // length.
    WriteLe16(payload.data() + 4, static_cast<uint16_t>(data.size()));
    if (!data.empty()) memcpy(payload.data() + 6, data.data(), data.size());
    return ReplyFrame(0x47, payload);
}

struct CutRun {
    std::vector<std::vector<uint8_t>> frames;
    // Counts the drop steps, not the bytes they removed.
    size_t dropped = 0;
    std::vector<uint8_t> rest; // bytes left waiting
};

inline CutRun CutAll(std::vector<uint8_t> bytes)
{
    CutRun run;
    for (;;) {
        // Wait is the only way out of the loop, so CutFrame must also answer Wait once the vector
        // is empty.
        const CutResult r = CutFrame(bytes.data(), bytes.size());
        if (r.action == CutAction::Wait) break;
        if (r.action == CutAction::Frame)
            run.frames.emplace_back(bytes.begin(), bytes.begin() + r.length);
        else
            ++run.dropped;
        bytes.erase(bytes.begin(), bytes.begin() + r.length);
    }
    run.rest = bytes;
    return run;
}
