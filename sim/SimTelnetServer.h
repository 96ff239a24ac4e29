#pragma once
// CSimTelnetServer: the network side of a device server that speaks the telnet com port
// control option (RFC 2217), without any socket: fed the bytes a client sent, it returns the
// data bytes for the serial side and the telnet answers for the client; fed the serial side's
// bytes, it returns them framed for the client. CSimulatorPort runs it on a TCP connection.
//
// Telnet (RFC 854/855): IAC (0xFF) starts a command; a 0xFF data byte travels as FF FF both
// ways. Options are agreed with WILL/WONT/DO/DONT. The server is passive: it never asks for
// an option, it answers what the client asks. It takes BINARY (RFC 856) and SUPPRESS-GO-AHEAD
// (RFC 858) in both directions and COM-PORT-OPTION (RFC 2217) from the client (client WILL,
// server DO); it refuses every other option. An answer goes out only when an option's state
// changes (or a request is refused), so two sides never answer each other for ever.
//
// Without BINARY in effect in a direction, that direction is the network virtual terminal:
// a bare CR travels as CR NUL. So CR NUL from a client that did not agree BINARY reaches
// the serial side as CR, and a CR from the serial side goes to such a client as CR NUL.
//
// Com port commands (IAC SB 44 <command> <value> IAC SE) are taken once the option is agreed:
// SIGNATURE, SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE and SET-CONTROL are
// answered with command + 100 and the value now in effect (a value 0 only asks for it);
// SET-LINESTATE-MASK, SET-MODEMSTATE-MASK and PURGE-DATA are acknowledged with their value;
// FLOWCONTROL-SUSPEND/RESUME and the notifications, which only a server sends, are ignored.
// Any value is accepted as it is asked for. Malformed commands are dropped without answer.
//
// Pure C++, no windows.h; not thread-safe (CSimulatorPort calls it under its lock).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The serial side's settings as the clients set them over the com port control option.
// Codes are RFC 2217's: parity 1 none, 2 odd, 3 even, 4 mark, 5 space; stop size 1 one bit,
// 2 two bits, 3 one and a half.
struct SimNetLineSettings {
    uint32_t baud = 9600;
    uint8_t dataSize = 8;
    uint8_t parity = 1;
    uint8_t stopSize = 1;
    // Which of them a client set (a query alone does not count).
    bool baudSet = false;
    bool dataSizeSet = false;
    bool paritySet = false;
    bool stopSizeSet = false;
    std::vector<uint8_t> controls; // every SET-CONTROL value that set something, in order
};

class CSimTelnetServer {
public:
    static constexpr uint8_t kIac = 0xFF;
    static constexpr uint8_t kDont = 0xFE;
    static constexpr uint8_t kDo = 0xFD;
    static constexpr uint8_t kWont = 0xFC;
    static constexpr uint8_t kWill = 0xFB;
    static constexpr uint8_t kSb = 0xFA;
    static constexpr uint8_t kSe = 0xF0;
    static constexpr uint8_t kBinary = 0;
    static constexpr uint8_t kSuppressGoAhead = 3;
    static constexpr uint8_t kComPortOption = 44;
    // Com port commands, client to server; the server answers with the same plus 100.
    static constexpr uint8_t kSignature = 0;
    static constexpr uint8_t kSetBaudRate = 1;
    static constexpr uint8_t kSetDataSize = 2;
    static constexpr uint8_t kSetParity = 3;
    static constexpr uint8_t kSetStopSize = 4;
    static constexpr uint8_t kSetControl = 5;
    static constexpr uint8_t kSetLineStateMask = 10;
    static constexpr uint8_t kSetModemStateMask = 11;
    static constexpr uint8_t kPurgeData = 12;
    static constexpr uint8_t kServerOffset = 100;

    static const char* const kSignatureText; // "tavro-sim"

    // A new session: no option in effect, nothing half read. The line settings stay, as a
    // device server's port keeps them from one connection to the next.
    void NewSession();
    // Answer the client's WILL COM-PORT-OPTION with DONT (a server without the option).
    void SetRefuseComPort(bool refuse) { m_bRefuseComPort = refuse; }

    // Bytes from the client: the data for the serial side are appended to data, the answers
    // for the client to reply. A command may be split over any number of calls.
    void FromClient(const uint8_t* p, size_t n, std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    // The serial side's bytes as they go to the client, appended to out.
    void ToClient(const uint8_t* p, size_t n, std::vector<uint8_t>& out) const;

    const SimNetLineSettings& LineSettings() const { return m_settings; }
    // Forgets which settings were set (the values stay).
    void ClearSetMarks();

    bool ClientBinary() const { return m_client[kBinary]; } // the client sends binary
    bool ServerBinary() const { return m_server[kBinary]; } // the server sends binary
    bool ComPortAgreed() const { return m_client[kComPortOption]; }

private:
    enum class State {
        Data,
        Iac,    // after IAC
        Option, // after IAC WILL/WONT/DO/DONT, m_verb holds which
        Sub,    // inside IAC SB ... collecting m_sub
        SubIac  // after IAC inside a subnegotiation
    };
    void Process(uint8_t b, std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply);
    void SubNegotiation(std::vector<uint8_t>& reply);
    void ComPortCommand(uint8_t command, const uint8_t* value, size_t n, std::vector<uint8_t>& reply);
    uint8_t SetControl(uint8_t value);
    static void AppendReply(uint8_t command, const uint8_t* value, size_t n, std::vector<uint8_t>& reply);

    State m_state = State::Data;
    uint8_t m_verb = 0;
    bool m_bCrSeen = false; // the last data byte was a CR outside binary
    std::vector<uint8_t> m_sub;
    bool m_client[256] = {}; // options in effect on the client's side (it WILL, we said DO)
    bool m_server[256] = {}; // options in effect on our side (it said DO, we WILL)
    bool m_bRefuseComPort = false;
    SimNetLineSettings m_settings;
    // SET-CONTROL groups, as their RFC 2217 values: outbound flow none, break off, DTR on,
    // RTS on, inbound flow none.
    uint8_t m_outFlow = 1;
    uint8_t m_break = 6;
    uint8_t m_dtr = 8;
    uint8_t m_rts = 11;
    uint8_t m_inFlow = 14;
};
