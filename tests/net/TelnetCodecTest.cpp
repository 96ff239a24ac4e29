/*
 * Checks the telnet codec without a socket: byte streams go into Decode, and the data, the replies
 * and the state it learned are compared with literal bytes. The decoding cases run from a table,
 * each whole and then byte by byte, so state must survive between calls. The other tests cover the
 * fixed greeting, the line settings commands, the server's COM port answers, and Encode, whose
 * output depends on what Decode has seen before.
 */
#include "net/TelnetCodec.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t IAC = CTelnetCodec::kIAC, WILL = CTelnetCodec::kWill, WONT = CTelnetCodec::kWont,
                  DO = CTelnetCodec::kDo, DONT = CTelnetCodec::kDont, SB = CTelnetCodec::kSB, SE = CTelnetCodec::kSE;

// One server stream with the outcome expected of it; what only labels failure messages.
struct DecodeCase {
    const char* what;
    Bytes stream;  // from the server
    Bytes data;    // the controller's bytes in it
    Bytes replies; // what the client answers
};

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, TakesTheDataOutAndAnswersTheNegotiation)
{
    const DecodeCase& c = GetParam();
    // Whole, and cut into single bytes as TCP may deliver them: the same outcome.
    for (size_t portion : {c.stream.size(), size_t(1)}) {
        // Each pass needs a fresh codec because refusals are remembered: a used one would no
        // longer answer an option it had already refused. Data and replies pile up over the calls,
        // so Decode has to append to them.
        CTelnetCodec codec;
        Bytes data, replies;
        for (size_t at = 0; at < c.stream.size(); at += portion)
            codec.Decode(c.stream.data() + at, std::min(portion, c.stream.size() - at), data, replies);
        EXPECT_EQ(data, c.data) << c.what << " in portions of " << portion;
        EXPECT_EQ(replies, c.replies) << c.what << " in portions of " << portion;
    }
}

// Refusals are kept per option and direction: DO 1 and WILL 1 get one answer each, and the
// repeated DO 1 gets none. What CR NUL means depends on whether the server announced option 0
// earlier in the stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetDecode,
    ::testing::Values(
        DecodeCase{"plain data", {0xF1, 0x41, 0x00, 0x46}, {0xF1, 0x41, 0x00, 0x46}, {}},
        DecodeCase{"a doubled IAC is one 0xFF data byte", {0x01, IAC, IAC, 0x02}, {0x01, 0xFF, 0x02}, {}},
        DecodeCase{"the answers to the client's own offers need no reply",
                   {IAC, DO, 44, IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 3, 0x55},
                   {0x55},
                   {}},
        DecodeCase{"an option the client does not take is refused once",
                   {IAC, DO, 1, IAC, WILL, 1, IAC, DO, 1, IAC, WILL, 24},
                   {},
                   {IAC, WONT, 1, IAC, DONT, 1, IAC, DONT, 24}},
        DecodeCase{"a subnegotiation carries no data, not even its doubled IAC",
                   {0x10, IAC, SB, 44, 106, IAC, IAC, IAC, SE, 0x11},
                   {0x10, 0x11},
                   {}},
        DecodeCase{"NOP and GA carry nothing", {IAC, 241, 0x20, IAC, 249}, {0x20}, {}},
        DecodeCase{"CR NUL from a server that does not send binary is CR", {'\r', 0, 'A', '\r', '\n'},
                   {'\r', 'A', '\r', '\n'}, {}},
        DecodeCase{"a binary server's CR NUL is two data bytes", {IAC, WILL, 0, '\r', 0}, {'\r', 0}, {}}));

TEST(TelnetCodec, GreetsWithBinaryNoGoAheadsAndTheComPortOption)
{
    // Options 0 and 3 are negotiated in both directions, while 44 is only offered by the client.
    EXPECT_EQ(CTelnetCodec::Greeting(), (Bytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
}

TEST(TelnetCodec, SetsTheServersLineTo9600EightNoneOneWithoutFlowControl)
{
    // The baud rate goes out as four bytes, high byte first: 9600 is 0x2580. Parity and stop bits
    // are passed as 0 but sent as 1, so the codec translates these values and does not copy them.
    EXPECT_EQ(CTelnetCodec::LineSettingsCommands(9600, 8, 0, 0),
              (Bytes{IAC, SB, 44, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE, // baud rate
                     IAC, SB, 44, 2, 8, IAC, SE,                       // data size
                     IAC, SB, 44, 3, 1, IAC, SE,                       // parity none
                     IAC, SB, 44, 4, 1, IAC, SE,                       // one stop bit
                     IAC, SB, 44, 5, 1, IAC, SE}));                    // no flow control
    // A 0xFF inside a value is doubled as everywhere else.
    const Bytes odd = CTelnetCodec::LineSettingsCommands(0x0000FFFF, 7, 2, 2);
    // Four header bytes, two zeros, two doubled 0xFF and the two closing bytes make 12, exactly
    // the first command.
    EXPECT_EQ(Bytes(odd.begin(), odd.begin() + 12), (Bytes{IAC, SB, 44, 1, 0x00, 0x00, IAC, IAC, IAC, IAC, IAC, SE}));
}

TEST(TelnetCodec, LearnsTheServersAnswers)
{
    CTelnetCodec codec;
    Bytes data, replies;
    EXPECT_EQ(codec.ComPort(), CTelnetCodec::ComPortAnswer::None);
    // DO 44 accepts the option, and subcommand 101 answers the client's command 1 with the rate in
    // use, 0x2580 or 9600.
    const Bytes accepted = {IAC, DO, 44, IAC, SB, 44, 101, 0x00, 0x00, 0x25, 0x80, IAC, SE};
    codec.Decode(accepted.data(), accepted.size(), data, replies);
    EXPECT_EQ(codec.ComPort(), CTelnetCodec::ComPortAnswer::Accepted);
    EXPECT_TRUE(codec.BaudRateAnswered());
    EXPECT_EQ(codec.ServerBaudRate(), 9600u);

    CTelnetCodec refusing;
    const Bytes refused = {IAC, DONT, 44};
    refusing.Decode(refused.data(), refused.size(), data, replies);
    EXPECT_EQ(refusing.ComPort(), CTelnetCodec::ComPortAnswer::Refused);
    EXPECT_TRUE(data.empty());
}

TEST(TelnetCodec, EscapesTheClientsData)
{
    CTelnetCodec codec;
    const Bytes frame = {0xF1, 0x41, 0x00, 0x28, 0xFF, '\r', 0xF2};
    // Until the server objects, a CR is sent alone, as binary transmission allows.
    EXPECT_EQ(codec.Encode(frame.data(), frame.size()), (Bytes{0xF1, 0x41, 0x00, 0x28, IAC, IAC, '\r', 0xF2}));
    // A server that refuses the client's binary transmission gets CR NUL for CR.
    Bytes data, replies;
    // The refusal changes the codec's state, so it must be decoded before the second Encode.
    // Doubling of 0xFF goes on as before.
    const Bytes dontBinary = {IAC, DONT, 0};
    codec.Decode(dontBinary.data(), dontBinary.size(), data, replies);
    EXPECT_EQ(codec.Encode(frame.data(), frame.size()), (Bytes{0xF1, 0x41, 0x00, 0x28, IAC, IAC, '\r', 0, 0xF2}));
}

} // namespace
