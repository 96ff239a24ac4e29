// The device server's telnet side on its own: bytes of a client in, serial data and answers out.
#include "sim/SimTelnetServer.h"
#include "tests/sim/SimTestBytes.h"
#include <gtest/gtest.h>

namespace {

struct Exchange {
    std::string data;  // for the serial side
    std::string reply; // for the client
};

Exchange Feed(CSimTelnetServer& server, const std::string& hex)
{
    std::vector<uint8_t> in = Bytes(hex), data, reply;
    server.FromClient(in.data(), in.size(), data, reply);
    return Exchange{HexText(data), HexText(reply)};
}

// The client's usual opening: com port option, binary and no go-ahead both ways.
const char* const kOpening = "FF FB 2C FF FB 00 FF FD 00 FF FB 03 FF FD 03";

struct NegotiationCase {
    const char* name;
    const char* from;   // what the client sends, after nothing else
    const char* answer; // what the server answers
};

const NegotiationCase kNegotiation[] = {
    {"ComPortOptionIsTaken", "FF FB 2C", "FF FD 2C"},
    {"BinaryBothWays", "FF FB 00 FF FD 00", "FF FD 00 FF FB 00"},
    {"NoGoAheadBothWays", "FF FB 03 FF FD 03", "FF FD 03 FF FB 03"},
    {"EchoIsRefused", "FF FD 01", "FF FC 01"},
    {"TerminalTypeIsRefused", "FF FB 18", "FF FE 18"},
    {"ServerNeverActsAsComPortClient", "FF FD 2C", "FF FC 2C"},
    {"SecondWillIsNotAnsweredAgain", "FF FB 00 FF FB 00", "FF FD 00"},
    {"WontOfAnOptionOnIsAgreed", "FF FB 00 FF FC 00", "FF FD 00 FF FE 00"},
    {"WontOfAnOptionOffNeedsNoAnswer", "FF FC 00", ""},
    {"DontOfAnOptionOnIsAgreed", "FF FD 03 FF FE 03", "FF FB 03 FF FC 03"},
    {"DontOfAnOptionOffNeedsNoAnswer", "FF FE 03", ""},
    {"OtherCommandsAreNotData", "FF F1 FF F3 FF F9", ""},
};

class TelnetNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

} // namespace

TEST_P(TelnetNegotiation, AnswersAsTheOptionsAllow)
{
    CSimTelnetServer server;
    Exchange e = Feed(server, GetParam().from);
    EXPECT_EQ(e.reply, GetParam().answer);
    EXPECT_EQ(e.data, "");
}

INSTANTIATE_TEST_SUITE_P(SimTelnetServer, TelnetNegotiation, ::testing::ValuesIn(kNegotiation),
                         [](const ::testing::TestParamInfo<NegotiationCase>& info) { return info.param.name; });

TEST(SimTelnetServer, RefusesTheComPortOptionWhenToldTo)
{
    CSimTelnetServer server;
    server.SetRefuseComPort(true);
    EXPECT_EQ(Feed(server, "FF FB 2C").reply, "FF FE 2C");
    EXPECT_FALSE(server.ComPortAgreed());
    // Com port commands of a client that goes on regardless are not answered.
    EXPECT_EQ(Feed(server, "FF FA 2C 01 00 00 25 80 FF F0").reply, "");
    EXPECT_FALSE(server.LineSettings().baudSet);
}

struct ComPortCase {
    const char* name;
    const char* command; // IAC SB 44 ... IAC SE
    const char* answer;
};

const ComPortCase kComPort[] = {
    {"BaudRate", "FF FA 2C 01 00 00 25 80 FF F0", "FF FA 2C 65 00 00 25 80 FF F0"},
    {"BaudRateAsked", "FF FA 2C 01 00 00 00 00 FF F0", "FF FA 2C 65 00 00 25 80 FF F0"},
    {"DataSize", "FF FA 2C 02 08 FF F0", "FF FA 2C 66 08 FF F0"},
    {"DataSizeOutOfRangeLeavesIt", "FF FA 2C 02 09 FF F0", "FF FA 2C 66 08 FF F0"},
    {"ParityNone", "FF FA 2C 03 01 FF F0", "FF FA 2C 67 01 FF F0"},
    {"StopSizeOne", "FF FA 2C 04 01 FF F0", "FF FA 2C 68 01 FF F0"},
    {"NoFlowControl", "FF FA 2C 05 01 FF F0", "FF FA 2C 69 01 FF F0"},
    {"DtrOff", "FF FA 2C 05 09 FF F0", "FF FA 2C 69 09 FF F0"},
    {"RtsAsked", "FF FA 2C 05 0A FF F0", "FF FA 2C 69 0B FF F0"},
    {"SignatureAsked", "FF FA 2C 00 FF F0", "FF FA 2C 64 74 61 76 72 6F 2D 73 69 6D FF F0"},
    {"SignatureTold", "FF FA 2C 00 41 42 FF F0", ""},
    {"LineStateMaskWithIacDoubled", "FF FA 2C 0A FF FF FF F0", "FF FA 2C 6E FF FF FF F0"},
    {"ModemStateMask", "FF FA 2C 0B 00 FF F0", "FF FA 2C 6F 00 FF F0"},
    {"PurgeBoth", "FF FA 2C 0C 03 FF F0", "FF FA 2C 70 03 FF F0"},
    {"FlowControlSuspendNeedsNoAnswer", "FF FA 2C 08 FF F0", ""},
    {"ShortBaudRateIsDropped", "FF FA 2C 01 25 80 FF F0", ""},
    {"UnknownCommandIsDropped", "FF FA 2C 2A 01 FF F0", ""},
    {"OtherOptionsSubnegotiationIsDropped", "FF FA 18 01 FF F0", ""},
};

class TelnetComPort : public ::testing::TestWithParam<ComPortCase> {};

TEST_P(TelnetComPort, AnswersWithTheValueInEffect)
{
    CSimTelnetServer server;
    ASSERT_EQ(Feed(server, kOpening).reply, "FF FD 2C FF FD 00 FF FB 00 FF FD 03 FF FB 03");
    Exchange e = Feed(server, GetParam().command);
    EXPECT_EQ(e.reply, GetParam().answer);
    EXPECT_EQ(e.data, "");
}

INSTANTIATE_TEST_SUITE_P(SimTelnetServer, TelnetComPort, ::testing::ValuesIn(kComPort),
                         [](const ::testing::TestParamInfo<ComPortCase>& info) { return info.param.name; });

TEST(SimTelnetServer, RecordsWhatTheClientSet)
{
    CSimTelnetServer server;
    Feed(server, kOpening);
    Feed(server, "FF FA 2C 01 00 01 C2 00 FF F0 FF FA 2C 02 07 FF F0 FF FA 2C 03 03 FF F0");
    Feed(server, "FF FA 2C 04 00 FF F0 FF FA 2C 05 01 FF F0 FF FA 2C 05 07 FF F0 FF FA 2C 05 0C FF F0");
    const SimNetLineSettings& s = server.LineSettings();
    EXPECT_EQ(s.baud, 115200u);
    EXPECT_EQ(s.dataSize, 7);
    EXPECT_EQ(s.parity, 3);
    EXPECT_EQ(s.stopSize, 1);
    EXPECT_TRUE(s.baudSet && s.dataSizeSet && s.paritySet);
    EXPECT_FALSE(s.stopSizeSet); // only asked
    EXPECT_EQ(s.controls, (std::vector<uint8_t>{1, 12}));

    // A new connection keeps the port's settings; the marks go only when cleared.
    server.NewSession();
    EXPECT_EQ(server.LineSettings().baud, 115200u);
    EXPECT_FALSE(server.ComPortAgreed());
    server.ClearSetMarks();
    EXPECT_FALSE(server.LineSettings().baudSet);
    EXPECT_TRUE(server.LineSettings().controls.empty());
}

TEST(SimTelnetServer, DoubledIacIsOneDataByteBothWays)
{
    CSimTelnetServer server;
    Feed(server, kOpening);
    EXPECT_EQ(Feed(server, "F1 FF FF 00 FF FF FF FF F2").data, "F1 FF 00 FF FF F2");
    std::vector<uint8_t> out;
    const std::vector<uint8_t> serial = Bytes("47 FF 00 FF FF 0D");
    server.ToClient(serial.data(), serial.size(), out);
    EXPECT_EQ(HexText(out), "47 FF FF 00 FF FF FF FF 0D");
}

TEST(SimTelnetServer, CommandsSplitAnywhereAreReadWhole)
{
    const std::string all = std::string(kOpening) + " 41 FF FF FF FA 2C 05 01 FF F0 42";
    const std::vector<uint8_t> bytes = Bytes(all);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        CSimTelnetServer server;
        std::vector<uint8_t> data, reply;
        server.FromClient(bytes.data(), cut, data, reply);
        server.FromClient(bytes.data() + cut, bytes.size() - cut, data, reply);
        EXPECT_EQ(HexText(data), "41 FF 42") << "cut at " << cut;
        EXPECT_EQ(HexText(reply), "FF FD 2C FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FA 2C 69 01 FF F0")
            << "cut at " << cut;
    }
}

struct CrCase {
    const char* name;
    const char* opening; // options agreed first
    const char* from;    // data from the client
    const char* data;    // what the serial side gets
    const char* serial;  // a serial byte run for the client
    const char* to;      // how it goes to the client
};

const CrCase kCr[] = {
    {"NvtBothWays", "", "0D 00 0D 0A 0D 41", "0D 0D 0A 0D 41", "0D 41", "0D 00 41"},
    {"BinaryBothWays", kOpening, "0D 00 0D 0A", "0D 00 0D 0A", "0D 41", "0D 41"},
    {"BinaryFromTheClientOnly", "FF FB 00", "0D 00", "0D 00", "0D", "0D 00"},
    {"BinaryToTheClientOnly", "FF FD 00", "0D 00", "0D", "0D", "0D"},
};

class TelnetCarriageReturn : public ::testing::TestWithParam<CrCase> {};

TEST_P(TelnetCarriageReturn, TravelsAsCrNulOutsideBinary)
{
    CSimTelnetServer server;
    Feed(server, GetParam().opening);
    EXPECT_EQ(Feed(server, GetParam().from).data, GetParam().data);
    std::vector<uint8_t> out;
    const std::vector<uint8_t> serial = Bytes(GetParam().serial);
    server.ToClient(serial.data(), serial.size(), out);
    EXPECT_EQ(HexText(out), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(SimTelnetServer, TelnetCarriageReturn, ::testing::ValuesIn(kCr),
                         [](const ::testing::TestParamInfo<CrCase>& info) { return info.param.name; });

TEST(SimTelnetServer, OverlongSubnegotiationIsSkippedAndDataAfterItKept)
{
    CSimTelnetServer server;
    Feed(server, kOpening);
    std::string hex = "FF FA 2C 00";
    for (int i = 0; i < 1000; ++i) hex += " 41";
    hex += " FF F0 F1 F2";
    Exchange e = Feed(server, hex);
    EXPECT_EQ(e.reply, "");
    EXPECT_EQ(e.data, "F1 F2");
}

TEST(SimTelnetServer, SubnegotiationCutShortByACommandIsDropped)
{
    CSimTelnetServer server;
    Feed(server, kOpening);
    Exchange e = Feed(server, "FF FA 2C 01 00 FF FD 01 41");
    EXPECT_EQ(e.reply, "FF FC 01");
    EXPECT_EQ(e.data, "41");
    EXPECT_FALSE(server.LineSettings().baudSet);
}
