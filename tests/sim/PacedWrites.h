#pragma once
// The check of the simulator's paced output, for its COM and its TCP form.
#include "sim/SimulatorPort.h"
#include <string>
#include <vector>

// The paced reply to the one frame recorded went out at the line's pace: byte k no sooner
// than k + 1 byte times after the request was complete, n bytes in all. On a COM port that
// makes one byte a write when on time; bytes share a write only when all of them were due.
// Empty when it did.
inline std::string PacedWritesProblem(const CSimulatorPort& sim, size_t n)
{
    const std::vector<SimFrame> frames = sim.Frames();
    const std::vector<SimWrite> writes = sim.Writes();
    if (frames.size() != 1) return "frames: " + std::to_string(frames.size());
    size_t k = 0;
    for (size_t w = 0; w < writes.size(); ++w) {
        for (size_t b = 0; b < writes[w].bytes; ++b, ++k) {
            double due = frames[0].timeMs + double(k + 1) * CSimulatorPort::kByteTimeMs;
            if (writes[w].timeMs < due - 1e-6)
                return "byte " + std::to_string(k) + " went " + std::to_string(due - writes[w].timeMs) + " ms early";
        }
    }
    if (k != n) return "bytes: " + std::to_string(k);
    return "";
}
