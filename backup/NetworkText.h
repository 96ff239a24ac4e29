#pragma once
// IP addresses and MAC addresses as the command line and the backup files write them:
// "192.168.0.100" and "02:1A:2B:3C:4D:5E". Parsing is strict: four decimal octets 0 to 255
// separated by dots; six pairs of hexadecimal digits separated by ':' (or all by '-').
#include <array>
#include <cstdint>
#include <string>

bool ParseIpAddress(const std::string& text, std::array<uint8_t, 4>& out);
std::string FormatIpAddress(const uint8_t octets[4]);

bool ParseMacAddress(const std::string& text, std::array<uint8_t, 6>& out);
std::string FormatMacAddress(const uint8_t bytes[6]);

// Decimal number without sign or spaces, at most 9 digits (so it always fits an int).
bool ParseDecimal(const std::string& text, int& out);
