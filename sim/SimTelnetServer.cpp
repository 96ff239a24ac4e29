/*
 * Runs a state machine over the client's stream one byte at a time: plain bytes go to data, while
 * commands change the option tables or line settings and append their answers to reply. FromClient
 * feeds Process, which hands a finished option request to Negotiate and a finished subnegotiation
 * through SubNegotiation to ComPortCommand. The parse state, the collected subnegotiation and the
 * option tables last between calls until NewSession resets them. ToClient works the other way and
 * changes no state, but it reads the binary flag that Negotiate sets, so its framing follows the
 * latest agreement.
 */
#include "sim/SimTelnetServer.h"
#include <cstring>

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kNul = 0x00;
// A subnegotiation longer than this is not one the server knows; the rest of it is skipped
// rather than held without bound.
constexpr size_t kMaxSub = 256;

uint32_t Be32(const uint8_t* p)
{
    // Each byte is widened before the shift; as a promoted int, a first byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

const char* const CSimTelnetServer::kSignatureText = "tavro-sim";

void CSimTelnetServer::NewSession()
{
    m_state = State::Data;
    m_bCrSeen = false;
    m_sub.clear();
    memset(m_client, 0, sizeof m_client);
    memset(m_server, 0, sizeof m_server);
}

// Empties the control list as well as the flags, but leaves the group values that SetControl
// answers with.
void CSimTelnetServer::ClearSetMarks()
{
    m_settings.baudSet = false;
    m_settings.dataSizeSet = false;
    m_settings.paritySet = false;
    m_settings.stopSizeSet = false;
    m_settings.controls.clear();
}

void CSimTelnetServer::FromClient(const uint8_t* p, size_t n, std::vector<uint8_t>& data, std::vector<uint8_t>& reply)
{
    for (size_t i = 0; i < n; ++i) Process(p[i], data, reply);
}

void CSimTelnetServer::Process(uint8_t b, std::vector<uint8_t>& data, std::vector<uint8_t>& reply)
{
    switch (m_state) {
    case State::Data:
        if (b == kIac) {
            m_state = State::Iac;
            return;
        }
        // Outside binary a CR is followed by NUL (or LF); the NUL only carries the CR.
        if (m_bCrSeen && b == kNul) {
            m_bCrSeen = false;
            return;
        }
        // Set again for every data byte, so only a NUL directly after the CR is dropped: 0D 00
        // gives 0D, while 0D 0A passes whole and 0D 00 00 gives 0D 00.
        m_bCrSeen = b == kCr && !m_client[kBinary];
        data.push_back(b);
        return;
    case State::Iac:
        m_bCrSeen = false;
        if (b == kIac) {
            data.push_back(kIac);
            m_state = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
            // The option byte may come in a later call, so the verb is kept in a member until
            // then.
            m_verb = b;
            m_state = State::Option;
        } else if (b == kSb) {
            m_sub.clear();
            m_state = State::Sub;
        } else {
            // NOP, DM, BRK, GA, AYT and the rest mean nothing to a serial line.
            m_state = State::Data;
        }
        return;
    case State::Option:
        m_state = State::Data;
        Negotiate(m_verb, b, reply);
        return;
    case State::Sub:
        if (b == kIac)
            m_state = State::SubIac;
        else if (m_sub.size() < kMaxSub)
            m_sub.push_back(b);
        return;
    case State::SubIac:
        if (b == kIac) {
            // An escaped FF FF counts as one collected byte, so the limit applies to the decoded
            // content.
            if (m_sub.size() < kMaxSub) m_sub.push_back(kIac);
            m_state = State::Sub;
        } else if (b == kSe) {
            m_state = State::Data;
            // A full buffer may have lost bytes, as collecting stops at the limit without a mark.
            // So exactly 256 bytes are dropped too, and 255 is the longest that is acted on.
            if (m_sub.size() < kMaxSub) SubNegotiation(reply);
            m_sub.clear();
        } else {
            // A subnegotiation cut short by another command: it is dropped, the command read.
            m_sub.clear();
            m_state = State::Iac;
            // The byte after IAC is the new command itself, so it is run again in the Iac state.
            // This goes one level deep, because that state never leads straight back here.
            Process(b, data, reply);
        }
        return;
    }
}

void CSimTelnetServer::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply)
{
    auto answer = [&](uint8_t v) {
        reply.push_back(kIac);
        reply.push_back(v);
        reply.push_back(option);
    };
    const bool both = option == kBinary || option == kSuppressGoAhead;
    // Com port control is taken only as the client's option; a DO for it falls under !both below
    // and is refused with WONT.
    const bool clientSide = both || (option == kComPortOption && !m_bRefuseComPort);
    switch (verb) {
    case kWill:
        if (!clientSide) {
            answer(kDont);
        } else if (!m_client[option]) {
            m_client[option] = true;
            answer(kDo);
        }
        break;
    // Turning off an option that is not on changes nothing and gets no answer. Any option byte is
    // a valid index, as the tables have 256 entries.
    case kWont:
        if (m_client[option]) {
            m_client[option] = false;
            answer(kDont);
        }
        break;
    case kDo:
        if (!both) {
            answer(kWont);
        } else if (!m_server[option]) {
            m_server[option] = true;
            answer(kWill);
        }
        break;
    case kDont:
        if (m_server[option]) {
            m_server[option] = false;
            answer(kWont);
        }
        break;
    }
}

void CSimTelnetServer::SubNegotiation(std::vector<uint8_t>& reply)
{
    // The first byte names the option and the second the command, so two bytes are a command with
    // an empty value.
    if (m_sub.size() < 2 || m_sub[0] != kComPortOption || !m_client[kComPortOption]) return;
    ComPortCommand(m_sub[1], m_sub.data() + 2, m_sub.size() - 2, reply);
}

void CSimTelnetServer::ComPortCommand(uint8_t command, const uint8_t* value, size_t n, std::vector<uint8_t>& reply)
{
    switch (command) {
    case kSignature:
        // Empty: the client asks for ours; otherwise it tells its own, which needs no answer.
        if (n == 0)
            AppendReply(command, reinterpret_cast<const uint8_t*>(kSignatureText), strlen(kSignatureText), reply);
        return;
    case kSetBaudRate: {
        if (n != 4) return;
        uint32_t baud = Be32(value);
        if (baud != 0) {
            m_settings.baud = baud;
            m_settings.baudSet = true;
        }
        // Built after the update, so a request for 0 reports the old rate: 9600 goes out as 00 00
        // 25 80.
        const uint8_t now[4] = {uint8_t(m_settings.baud >> 24), uint8_t(m_settings.baud >> 16),
                                uint8_t(m_settings.baud >> 8), uint8_t(m_settings.baud)};
        AppendReply(command, now, 4, reply);
        return;
    }
    case kSetDataSize:
    case kSetParity:
    case kSetStopSize: {
        if (n != 1) return;
        // The field, its mark and its valid range are chosen by the same command and must stay in
        // step. A data size of 9 fails the range, so 8 stays in effect, is sent back and is not
        // marked as set.
        uint8_t* field = command == kSetDataSize ? &m_settings.dataSize
                         : command == kSetParity ? &m_settings.parity
                                                 : &m_settings.stopSize;
        bool* set = command == kSetDataSize ? &m_settings.dataSizeSet
                    : command == kSetParity ? &m_settings.paritySet
                                            : &m_settings.stopSizeSet;
        const bool valid = command == kSetDataSize ? value[0] >= 5 && value[0] <= 8
                           : command == kSetParity ? value[0] >= 1 && value[0] <= 5
                                                   : value[0] >= 1 && value[0] <= 3;
        // 0 asks; a value the port cannot have leaves the one in effect, which the answer says.
        if (valid) {
            *field = value[0];
            *set = true;
        }
        AppendReply(command, field, 1, reply);
        return;
    }
    case kSetControl: {
        if (n != 1 || value[0] > 19) return;
        uint8_t now = SetControl(value[0]);
        AppendReply(command, &now, 1, reply);
        return;
    }
    case kSetLineStateMask:
    case kSetModemStateMask:
    case kPurgeData:
        if (n != 1) return;
        AppendReply(command, value, 1, reply);
        return;
    default:
        return;
    }
}

// Expects 0 to 19, which the caller checks; anything larger would land in the last group. Value 9
// is stored in m_dtr and returned, and a later 7 returns that 9 without recording anything.
uint8_t CSimTelnetServer::SetControl(uint8_t value)
{
    // Each value asks for (0, 4, 7, 10, 13) or sets one group; the answer is that group's value.
    uint8_t* group = value <= 3 || value == 17 || value == 19 ? &m_outFlow
                     : value <= 6                             ? &m_break
                     : value <= 9                             ? &m_dtr
                     : value <= 12                            ? &m_rts
                                                              : &m_inFlow; // 13 to 16, 18
    const bool query = value == 0 || value == 4 || value == 7 || value == 10 || value == 13;
    if (!query) {
        *group = value;
        m_settings.controls.push_back(value);
    }
    return *group;
}

void CSimTelnetServer::AppendReply(uint8_t command, const uint8_t* value, size_t n, std::vector<uint8_t>& reply)
{
    reply.push_back(kIac);
    reply.push_back(kSb);
    reply.push_back(kComPortOption);
    reply.push_back(uint8_t(command + kServerOffset));
    for (size_t i = 0; i < n; ++i) {
        reply.push_back(value[i]);
        // Doubled so that an FF inside a value is not read as the start of the closing IAC SE; n
        // counts the bytes before doubling.
        if (value[i] == kIac) reply.push_back(kIac);
    }
    reply.push_back(kIac);
    reply.push_back(kSe);
}

void CSimTelnetServer::ToClient(const uint8_t* p, size_t n, std::vector<uint8_t>& out) const
{
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == kIac)
            out.push_back(kIac);
        else if (p[i] == kCr && !m_server[kBinary])
            out.push_back(kNul);
    }
}
