#pragma once
// CTelnetCodec: the client's side of the telnet stream of an RFC 2217 connection - the
// escaping of data bytes both ways, the option negotiation with the serial server, and the
// COM port option's commands that set the server's serial line. Pure logic without windows.h,
// so that it can be tested and fuzzed on its own.
//
// The client asks for binary transmission both ways, for no go-aheads, and offers the COM port
// option (WILL COM-PORT-OPTION). It agrees to nothing else: any other option the server
// offers or asks for is refused once.
#include <cstddef>
#include <cstdint>
#include <vector>

class CTelnetCodec {
public:
    enum Command : uint8_t { kSE = 240, kSB = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIAC = 255 };
    enum Option : uint8_t { kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44 };
    enum class ComPortAnswer { None, Accepted, Refused };

    // What the client sends first, before any data.
    static std::vector<uint8_t> Greeting();
    // The COM port option's commands that set the server's line: the baud rate, the data size,
    // the parity (0 none, 1 odd, 2 even, 3 mark, 4 space), the stop bits (0 one, 1 one and a
    // half, 2 two) and no flow control.
    static std::vector<uint8_t> LineSettingsCommands(uint32_t baudRate, uint8_t dataSize, uint8_t parity,
                                                     uint8_t stopBits);

    // Takes received bytes: the data bytes among them are appended to data, and what the
    // client must send back (answers to the server's negotiation) to replies.
    void Decode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data, std::vector<uint8_t>& replies);
    // The data bytes as they go on the stream: IAC doubled, and CR followed by NUL while the
    // server refuses the client's binary transmission.
    std::vector<uint8_t> Encode(const uint8_t* bytes, size_t count) const;

    ComPortAnswer ComPort() const { return m_comPort; }
    // The server answered SET-BAUDRATE (with the rate it now runs at).
    bool BaudRateAnswered() const { return m_bBaudAnswered; }
    uint32_t ServerBaudRate() const { return m_nServerBaud; }

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    void OnNegotiation(uint8_t command, uint8_t option, std::vector<uint8_t>& replies);
    void OnSubnegotiation();
    static void Send(std::vector<uint8_t>& out, uint8_t command, uint8_t option);

    State m_state = State::Data;
    uint8_t m_command = 0;
    bool m_bCarriageReturn = false;       // the last data byte was a CR (received, not binary)
    std::vector<uint8_t> m_sub;           // the subnegotiation being received
    bool m_bServerBinary = false;         // the server sends binary (it said WILL BINARY)
    bool m_bClientBinary = true;          // asked for; false once the server said DONT BINARY
    // Options refused once already, each way (so that no answers loop).
    bool m_bRefusedToDo[256] = {};   // WONT sent for the server's DO
    bool m_bRefusedToWill[256] = {}; // DONT sent for the server's WILL
    ComPortAnswer m_comPort = ComPortAnswer::None;
    bool m_bBaudAnswered = false;
    uint32_t m_nServerBaud = 0;
};
