#pragma once
// What a connection is made to: the search over the COM ports, one named COM port, or a
// controller behind a network serial server (raw TCP or RFC 2217). Pure logic without
// windows.h, so that the rules can be tested and fuzzed on their own.
#include <cstdint>
#include <string>

enum class TargetKind {
    Search,  // "SERIAL": every present COM port in turn, as the search goes
    ComPort, // one COM port, opened once
    RawTcp,  // "host:port" or "socket://host:port": the bytes as they are
    Rfc2217, // "rfc2217://host:port": telnet with the COM port option
};

struct LinkTarget {
    // The id that the port's messages carry for a network connection (COM ports carry their
    // number, 1 to 255), so that a stale message of another opening is told apart.
    static constexpr int kNetworkLinkId = 256;

    TargetKind kind = TargetKind::Search;
    int comPort = 0;      // ComPort: 1 to 255
    std::wstring host;    // network: a name or an address (an IPv6 address without brackets)
    uint16_t tcpPort = 0; // network: 1 to 65535

    bool IsNetwork() const { return kind == TargetKind::RawTcp || kind == TargetKind::Rfc2217; }
    // The id of the port's messages: the COM number, kNetworkLinkId, or 0 for the search.
    int LinkId() const;
    // How the target is named to the user: "SERIAL", "COM5", "192.168.1.20:4001",
    // "rfc2217://serial-server:4001" ("[fe80::1]:4001" for an IPv6 address).
    std::wstring Name() const;
    bool operator==(const LinkTarget& other) const;
    bool operator!=(const LinkTarget& other) const { return !(*this == other); }
};

enum class TargetParse {
    Ok,
    NeedsPortNumber, // a network address without its TCP port ("192.168.1.20")
    Invalid,         // neither a COM port nor an address
};

// Reads a target as typed or as listed, surrounding blanks ignored: "SERIAL" (any case);
// "COM5" (any case), also as the list shows it with its adapter ("COM5 - USB Serial Port");
// "host:port", "socket://host:port", "rfc2217://host:port", with "[v6 address]:port" for an
// IPv6 address. A host is a name of letters, digits, '-', '_' and '.', or an IPv4 or IPv6
// address; the port a decimal number from 1 to 65535. target is set only on Ok.
TargetParse ParseLinkTarget(const std::wstring& text, LinkTarget& target);
