/*
 * Converts between serial data bytes and a telnet stream that also carries COM port option
 * commands. Decode walks received bytes through a state machine whose state lives in the object,
 * so a command cut by the end of one call goes on in the next, and calls must follow stream order.
 * Its negotiation step appends replies for the caller to send, and keeps the binary flags that
 * steer the CR handling of both Decode and Encode. Greeting and LineSettingsCommands use no object
 * state and only build bytes.
 */
#include "net/TelnetCodec.h"

namespace {

// COM port option commands, client to server; the server answers each with 100 added.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kControlNoFlowControl = 1;
constexpr size_t kMostSubnegotiation = 512; // longer ones are cut (nothing the client reads is that long)

// A single 0xFF would start a telnet command, so that byte goes out twice: 41 FF becomes 41 FF FF.
void AppendEscaped(std::vector<uint8_t>& out, uint8_t byte)
{
    out.push_back(byte);
    if (byte == CTelnetCodec::kIAC) out.push_back(byte);
}

// Only the value is escaped, as the frame's own IACs must stay single to be read as commands. Data
// size 8 goes out as FF FA 2C 02 08 FF F0.
void AppendComPortCommand(std::vector<uint8_t>& out, uint8_t command, const uint8_t* value, size_t size)
{
    out.push_back(CTelnetCodec::kIAC);
    out.push_back(CTelnetCodec::kSB);
    out.push_back(CTelnetCodec::kComPortOption);
    out.push_back(command);
    for (size_t i = 0; i < size; ++i) AppendEscaped(out, value[i]);
    out.push_back(CTelnetCodec::kIAC);
    out.push_back(CTelnetCodec::kSE);
}

} // namespace

void CTelnetCodec::Send(std::vector<uint8_t>& out, uint8_t command, uint8_t option)
{
    out.push_back(kIAC);
    out.push_back(command);
    out.push_back(option);
}

std::vector<uint8_t> CTelnetCodec::Greeting()
{
    std::vector<uint8_t> out;
    Send(out, kWill, kBinary);
    Send(out, kDo, kBinary);
    Send(out, kWill, kSuppressGoAhead);
    Send(out, kDo, kSuppressGoAhead);
    Send(out, kWill, kComPortOption);
    return out;
}

std::vector<uint8_t> CTelnetCodec::LineSettingsCommands(uint32_t baudRate, uint8_t dataSize, uint8_t parity,
                                                        uint8_t stopBits)
{
    std::vector<uint8_t> out;
    // Most significant byte first: 9600 is 0x2580 and goes as 00 00 25 80.
    const uint8_t baud[4] = {uint8_t(baudRate >> 24), uint8_t(baudRate >> 16), uint8_t(baudRate >> 8),
                             uint8_t(baudRate)};
    AppendComPortCommand(out, kSetBaudRate, baud, 4);
    AppendComPortCommand(out, kSetDataSize, &dataSize, 1);
    // The option counts from 1: none, odd, even, mark, space; stop sizes 1 one, 2 two, 3 one and a half.
    const uint8_t parityValue = uint8_t(parity <= 4 ? parity + 1 : 1);
    // Values outside the known range fall back: a parity above 4 is sent as 1 (none), stopBits
    // other than 1 or 2 as 1 (one).
    const uint8_t stopValue = uint8_t(stopBits == 1 ? 3 : stopBits == 2 ? 2 : 1);
    AppendComPortCommand(out, kSetParity, &parityValue, 1);
    AppendComPortCommand(out, kSetStopSize, &stopValue, 1);
    AppendComPortCommand(out, kSetControl, &kControlNoFlowControl, 1);
    return out;
}

std::vector<uint8_t> CTelnetCodec::Encode(const uint8_t* bytes, size_t count) const
{
    std::vector<uint8_t> out;
    out.reserve(count + count / 8 + 1);
    for (size_t i = 0; i < count; ++i) {
        AppendEscaped(out, bytes[i]);
        // The NUL follows a CR even when LF comes next, so 0D 0A goes out as 0D 00 0A. In binary
        // mode it would count as an extra data byte.
        if (bytes[i] == '\r' && !m_bClientBinary) out.push_back(0);
    }
    return out;
}

void CTelnetCodec::Decode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                          std::vector<uint8_t>& replies)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (m_state) {
        case State::Data:
            if (b == kIAC) {
                m_state = State::Command;
            } else if (b == 0 && m_bCarriageReturn) {
                // Just one NUL is dropped after a CR: 0D 00 00 gives the data 0D 00.
                m_bCarriageReturn = false; // CR NUL of a server that does not send binary
            } else {
                data.push_back(b);
                m_bCarriageReturn = b == '\r' && !m_bServerBinary;
            }
            break;
        case State::Command:
            if (b == kIAC) {
                // A doubled IAC is one data byte 0xFF; clearing the CR mark keeps a NUL that
                // follows it.
                data.push_back(b);
                m_bCarriageReturn = false;
                m_state = State::Data;
            } else if (b >= kWill && b <= kDont) {
                m_command = b;
                m_state = State::Option;
            } else if (b == kSB) {
                // Cleared at the start, so that bytes of an earlier or broken subnegotiation do
                // not mix in.
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA, a stray SE and the like carry nothing here
            }
            break;
        case State::Option:
            OnNegotiation(m_command, b, replies);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == kIAC)
                m_state = State::SubCommand;
            else if (m_sub.size() < kMostSubnegotiation)
                m_sub.push_back(b);
            break;
        case State::SubCommand:
            if (b == kSE) {
                OnSubnegotiation();
                m_state = State::Data;
            } else {
                // IAC IAC is a 0xFF inside; any other command ends a broken subnegotiation.
                if (b == kIAC && m_sub.size() < kMostSubnegotiation) m_sub.push_back(b);
                m_state = b == kIAC ? State::Sub : State::Data;
            }
            break;
        }
    }
}

void CTelnetCodec::OnNegotiation(uint8_t command, uint8_t option, std::vector<uint8_t>& replies)
{
    const bool ours = option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
    switch (command) {
    case kDo:
        // The answer to the client's offer (or an unasked request for an option it offers).
        if (option == kComPortOption) m_comPort = ComPortAnswer::Accepted;
        if (option == kBinary) m_bClientBinary = true;
        // A DO for an option of the Greeting gets no reply, since answering an acknowledgement
        // could start a loop.
        if (!ours && !m_bRefusedToDo[option]) {
            m_bRefusedToDo[option] = true;
            Send(replies, kWont, option);
        }
        break;
    case kDont:
        if (option == kComPortOption) m_comPort = ComPortAnswer::Refused;
        if (option == kBinary) m_bClientBinary = false;
        break;
    case kWill:
        if (option == kBinary) m_bServerBinary = true;
        // The COM port option is refused in this direction: the client offers it with WILL and
        // does not ask the server to perform it.
        if (option != kBinary && option != kSuppressGoAhead && !m_bRefusedToWill[option]) {
            m_bRefusedToWill[option] = true;
            Send(replies, kDont, option);
        }
        break;
    case kWont:
        if (option == kBinary) m_bServerBinary = false;
        break;
    default:
        break;
    }
}

void CTelnetCodec::OnSubnegotiation()
{
    if (m_sub.size() < 2 || m_sub[0] != kComPortOption) return;
    // Six bytes are the option, the answer code and a four-byte rate: 2C 65 00 00 25 80 is code
    // 101 with 9600. Answers to the other settings are ignored.
    if (m_sub[1] == kServerOffset + kSetBaudRate && m_sub.size() >= 6) {
        m_bBaudAnswered = true;
        m_nServerBaud = (uint32_t(m_sub[2]) << 24) | (uint32_t(m_sub[3]) << 16) | (uint32_t(m_sub[4]) << 8) | m_sub[5];
    }
}
