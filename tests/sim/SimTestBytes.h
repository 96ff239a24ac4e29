#pragma once
// Small helpers of the simulator's tests: hex text to bytes and back, and the bytes of a
// list of outputs run together.
#include "sim/ControllerModel.h"
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            out.push_back(uint8_t(strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

inline std::string HexText(const std::vector<uint8_t>& v)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ' ';
        s += d[v[i] >> 4];
        s += d[v[i] & 15];
    }
    return s;
}

inline std::vector<uint8_t> Joined(const std::vector<SimOutput>& outputs)
{
    std::vector<uint8_t> all;
    for (const auto& o : outputs) all.insert(all.end(), o.bytes.begin(), o.bytes.end());
    return all;
}
