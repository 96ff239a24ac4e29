// The command layer without a port: a frame-layer object whose open flag is raised by the
// test, so that requests are queued but never sent, and the queue is read back.
#include "protocol/ZEFOFunc.h"
#include "tests/protocol/FrameTestUtil.h"
#include "tests/protocol/TraceCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// One entry of the transmit queue: a header, then as many frame bytes as its length field says.
struct QueuedRecord {
    TransmitRecordHeader header;
    Bytes frame;
};

// The command layer is one global object, so whatever a test leaves in it would reach the next
// one. The port pointer and the notify window are not touched here.
void ResetCommandLayer()
{
    g_ZEFOFunc.m_bConnected = 0;
    memset(&g_ZEFOFunc.m_identity, 0, sizeof g_ZEFOFunc.m_identity);
    memset(&g_ZEFOFunc.m_settings, 0, sizeof g_ZEFOFunc.m_settings);
    memset(&g_ZEFOFunc.m_status, 0, sizeof g_ZEFOFunc.m_status);
}

// Gives each test a port object of its own behind the global command layer and cleared records.
// Tests issue requests through g_ZEFOFunc and read them back with Queued or TakeOne.
class CommandLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommandLayer();
        m_pComm = new CZEFOComm();
        CZEFOFunc::InstallHooks(*m_pComm);
        m_pComm->m_bOpen = 1; // queue without a device: nothing takes records off
        g_ZEFOFunc.m_pComm = m_pComm;
    }
    void TearDown() override
    {
        // The global lets go of the port object before it is deleted. The open flag was raised by
        // hand with no device behind it, so it is lowered before the destructor runs.
        g_ZEFOFunc.m_pComm = nullptr;
        m_pComm->m_bOpen = 0;
        delete m_pComm;
        ResetCommandLayer();
    }

    // Walks the queue without taking anything off: records stand back to back, so after a 6-byte
    // frame the next header starts 6 bytes behind the end of the last one. An empty queue gives an
    // empty list.
    std::vector<QueuedRecord> Queued()
    {
        std::vector<QueuedRecord> records;
        const uint32_t count = m_pComm->m_txQueue.GetCount();
        const uint8_t* p = m_pComm->m_txQueue.GetHead();
        uint32_t at = 0;
        while (at + sizeof(TransmitRecordHeader) <= count) {
            QueuedRecord r;
            // Copied out byte by byte, as a header behind a frame of odd length need not be
            // aligned for direct access.
            memcpy(&r.header, p + at, sizeof r.header);
            at += sizeof r.header;
            // A header that promises more bytes than the queue holds ends the walk, so nothing is
            // read past the end.
            if (at + r.header.length > count) {
                ADD_FAILURE() << "incomplete record in the queue";
                break;
            }
            r.frame.assign(p + at, p + at + r.header.length);
            at += r.header.length;
            records.push_back(r);
        }
        EXPECT_EQ(at, count) << "stray bytes in the queue";
        return records;
    }
    // The one record queued since the last call.
    QueuedRecord TakeOne()
    {
        auto records = Queued();
        // Cleared before the count is checked, so an extra record fails this call and does not
        // turn up in the next one. With nothing queued, an empty record is returned beside the
        // failure.
        m_pComm->m_txQueue.Clear();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? QueuedRecord{} : records[0];
    }

    CZEFOComm* m_pComm = nullptr;
};

} // namespace

TEST_F(CommandLayerTest, RequestsAreByteExact)
{
    struct Case {
        const char* name;
        std::function<int()> request;
        const char* frame;
        uint8_t reply;
    };
    // The byte before F2 is the low seven bits of the sum of the bytes between F1 and it. For the
    // settings read, 41 + 27 + 7F is E7, which gives 67; for the status, 41 + 21 + 5A is BC, which
    // gives 3C. The expected reply is the request code plus 0x20, except that the RUN and channel
    // commands are answered with the status, 0x41.
    const Case cases[] = {
        {"identity", [] { return g_ZEFOFunc.RequestIdentity(); }, "F1 41 00 26 67 F2", 0x46},
        {"keep-alive", [] { return g_ZEFOFunc.RequestKeepAlive(); }, "F1 41 00 2A 00 6B F2", 0x4A},
        {"factory reset", [] { return g_ZEFOFunc.FactoryReset(); }, "F1 41 00 2A 02 6D F2", 0x4A},
        {"settings read", [] { return g_ZEFOFunc.ReadSettings(); }, "F1 41 00 27 00 00 00 00 7F 00 67 F2", 0x47},
        {"channel 1 on", [] { return g_ZEFOFunc.SetChannels(0x01, 0x01); }, "F1 41 00 23 00 01 00 01 66 F2", 0x41},
        {"write system id 7",
         [] {
             // The write sends what the settings record holds, so the value is set there first. In
             // the frame, 11 00 00 00 is address 17, 01 00 the count and 07 the id, lowest byte
             // first.
             g_ZEFOFunc.m_settings.SetSystemId(7);
             return g_ZEFOFunc.WriteSystemId();
         },
         "F1 41 00 28 11 00 00 00 01 00 07 02 F2", 0x48},
        {"channel 8 on", [] { return g_ZEFOFunc.SetChannels(0x80, 0x80); }, "F1 41 00 23 08 00 08 00 74 F2", 0x41},
        {"RUN start", [] { return g_ZEFOFunc.SetRun(1); }, "F1 41 00 22 01 64 F2", 0x41},
        {"RUN stop", [] { return g_ZEFOFunc.SetRun(0); }, "F1 41 00 22 00 63 F2", 0x41},
        {"status",
         [] {
             // The status request carries this byte of the settings record as its only data.
             g_ZEFOFunc.m_settings.statusRequestArg = 0x5A;
             return g_ZEFOFunc.RequestStatus();
         },
         "F1 41 00 21 5A 3C F2", 0x41},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request(), 1) << c.name;
        // Taken off after each request, so each case sees its own record alone.
        const QueuedRecord r = TakeOne();
        EXPECT_EQ(r.frame, Hex(c.frame)) << c.name;
        EXPECT_EQ(r.header.expectedReply, c.reply) << c.name;
        EXPECT_EQ(r.header.replyTimeout, 1000u) << c.name;
        EXPECT_EQ(r.header.length, r.frame.size()) << c.name;
        EXPECT_EQ(r.header.baudRate, 0u) << c.name;
        EXPECT_EQ(r.header.byteSize, 8) << c.name;
        EXPECT_EQ(r.header.stopBits, 0) << c.name;
        EXPECT_EQ(r.header.parity, 0) << c.name;
    }
}

TEST_F(CommandLayerTest, KeepAliveThunkQueuesOnTheCurrentPort)
{
    // Called without an object, as the frame layer does through its idle callback, so it has to
    // find the port through the global command layer.
    CZEFOFunc::SendKeepAlive();
    EXPECT_EQ(TakeOne().frame, Hex("F1 41 00 2A 00 6B F2"));
}

TEST_F(CommandLayerTest, SetBypassLooksAtTheLowestBitOnly)
{
    // 0x44 is the very byte sent for "on", yet its lowest bit is 0, so it gives 0x40. Of the
    // negative values, -1 has the bit set and gives 0x44, while -2 does not.
    const int values[] = {0, 1, 2, 3, 0x44, 0x45, -1, -2, 0x7FFFFFFE};
    for (int v : values) {
        EXPECT_EQ(g_ZEFOFunc.SetBypass(v), 1);
        const QueuedRecord r = TakeOne();
        ASSERT_EQ(r.frame.size(), 7u);
        EXPECT_EQ(r.frame[3], 0x32);
        EXPECT_EQ(r.frame[4], (v & 1) ? 0x44 : 0x40) << v;
        EXPECT_EQ(r.header.expectedReply, 0x41u);
    }
}

TEST_F(CommandLayerTest, SetChannelsSplitsEachByteIntoNibbles)
{
    EXPECT_EQ(g_ZEFOFunc.SetChannels(0x80, 0x80), 1);
    Bytes frame = TakeOne().frame;
    // The data begins at index 4, behind F1, 41, 00 and the code. Each byte goes out as two, high
    // nibble first: 0xA5 becomes 0A 05 and 0x3C becomes 03 0C.
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), Hex("08 00 08 00"));
    EXPECT_EQ(g_ZEFOFunc.SetChannels(0xA5, 0x3C), 1);
    frame = TakeOne().frame;
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), Hex("0A 05 03 0C"));
}

TEST_F(CommandLayerTest, WriteOfChannelTwoModeGoesToAddress35)
{
    g_ZEFOFunc.m_settings.SetChannelManual(1, true);
    // Channels take 3 bytes each from address 32 on, so the mode of index 1 is at 32 + 3 = 35,
    // which is 0x23. Manual mode is the value 2.
    EXPECT_EQ(g_ZEFOFunc.WriteSettings(kSettingsChannels, 1, &g_ZEFOFunc.m_settings.channels[1].mode), 1);
    const QueuedRecord r = TakeOne();
    EXPECT_EQ(r.frame, ReplyFrame(0x28, Hex("23 00 00 00 01 00 02")));
    // The channel argument counts from 0, so 1 means the second channel and must give the same
    // frame as the general write above.
    EXPECT_EQ(g_ZEFOFunc.WriteChannelMode(1), 1);
    EXPECT_EQ(TakeOne().frame, r.frame);
}

TEST_F(CommandLayerTest, FieldWritesGoToTheirBlockAddresses)
{
    struct Case {
        const char* name;
        std::function<int()> write;
        uint32_t address;
        uint16_t count;
    };
    // A channel's bytes are mode, on delay and off delay at offsets 0, 1 and 2, so index 7 has its
    // on delay at 32 + 21 + 1 = 54. The network fields go out together, 29 bytes from 64.
    const Case cases[] = {
        {"system id", [] { return g_ZEFOFunc.WriteSystemId(); }, 17, 1},
        {"push time", [] { return g_ZEFOFunc.WriteRunSwitchPushTime(); }, 18, 1},
        {"DC mode", [] { return g_ZEFOFunc.WriteDcOutputMode(); }, 19, 1},
        {"channel 1 mode", [] { return g_ZEFOFunc.WriteChannelMode(0); }, 32, 1},
        {"channel 8 on delay", [] { return g_ZEFOFunc.WriteChannelOnDelay(7); }, 32 + 21 + 1, 1},
        {"channel 8 off delay", [] { return g_ZEFOFunc.WriteChannelOffDelay(7); }, 32 + 21 + 2, 1},
        {"network", [] { return g_ZEFOFunc.WriteNetwork(); }, 64, 29},
        {"option flags", [] { return g_ZEFOFunc.WriteOptionFlags(); }, 112, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.write(), 1) << c.name;
        const QueuedRecord r = TakeOne();
        // Ten bytes stand before the data (F1, 41, 00, the code, four of address, two of count)
        // and two behind it, the check byte and F2.
        ASSERT_EQ(r.frame.size(), 12u + c.count) << c.name;
        EXPECT_EQ(ReadLe32(&r.frame[4]), c.address) << c.name;
        EXPECT_EQ(ReadLe16(&r.frame[8]), c.count) << c.name;
        EXPECT_EQ(r.header.expectedReply, 0x48u) << c.name;
    }
    // Only 0 to 7 are channels; an index outside is refused before anything is queued.
    EXPECT_EQ(g_ZEFOFunc.WriteChannelMode(8), 0);
    EXPECT_EQ(g_ZEFOFunc.WriteChannelOnDelay(-1), 0);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(CommandLayerTest, WriteSettingsRefusesWhatDoesNotFitItsArea)
{
    ControllerSettings& s = g_ZEFOFunc.m_settings;
    struct Case {
        const char* name;
        SettingsArea area;
        int count;
        const uint8_t* first;
    };
    const uint8_t elsewhere[4] = {};
    // The first byte must lie in the named area and the count must not run past its end. The
    // general area has 5 bytes, 16 to 20, so 6 from its start is one too many. The network area
    // has 29, so 29 from the IP address, 7 bytes in, do not fit. There are five areas, numbered
    // from 0, so 5 is the first number outside.
    const Case cases[] = {
        {"more than 504 bytes", kSettingsNetwork, 505, s.macAddress},
        {"504 bytes run past the area", kSettingsNetwork, 504, s.macAddress},
        {"past the end of the general area", kSettingsGeneral, 6, &s.statusRequestArg},
        {"network from the IP address on, 29 bytes", kSettingsNetwork, 29, s.ipAddress},
        {"byte of another area", kSettingsGeneral, 1, &s.channels[0].mode},
        {"byte outside the record", kSettingsOptions, 1, elsewhere},
        {"null byte", kSettingsGeneral, 1, nullptr},
        {"negative count", kSettingsGeneral, -1, &s.systemId},
        {"no such area", static_cast<SettingsArea>(5), 1, &s.systemId},
    };
    for (const auto& c : cases) EXPECT_EQ(g_ZEFOFunc.WriteSettings(c.area, c.count, c.first), 0) << c.name;
    EXPECT_TRUE(Queued().empty());
    // The last bytes of an area are still writable.
    EXPECT_EQ(g_ZEFOFunc.WriteSettings(kSettingsOptions, 3, &s.optionFlags), 1);
    // Address 114 is the last byte of the options area, the furthest a write there can begin.
    EXPECT_EQ(g_ZEFOFunc.WriteSettings(kSettingsOptions, 1, &s.reserved113[1]), 1);
    EXPECT_EQ(Queued().size(), 2u);
}

// The address is the area's start plus the byte's offset in it, so gateway[0], 11 bytes into the
// area at 64, is at 75. A byte outside the named area gives -1, even when it belongs to another
// area or stands just behind the end; so do null and an unknown area.
TEST_F(CommandLayerTest, SettingsAddressOfEachAreaAndOutside)
{
    ControllerSettings& s = g_ZEFOFunc.m_settings;
    struct Case {
        SettingsArea area;
        const uint8_t* byte;
        int address;
    };
    const uint8_t other = 0;
    const Case cases[] = {
        {kSettingsGeneral, &s.statusRequestArg, 16},
        {kSettingsGeneral, &s.reserved20, 20},
        {kSettingsChannels, &s.channels[0].mode, 32},
        {kSettingsChannels, &s.channels[1].mode, 35},
        {kSettingsChannels, &s.channels[7].offDelay, 55},
        {kSettingsNetwork, &s.macAddress[0], 64},
        {kSettingsNetwork, &s.reserved70, 70},
        {kSettingsNetwork, &s.ipAddress[0], 71},
        {kSettingsNetwork, &s.gateway[0], 75},
        {kSettingsNetwork, &s.subnetMask[3], 82},
        {kSettingsNetwork, &s.reserved83[9], 92},
        {kSettingsReserved, &s.reserved96[7], 103},
        {kSettingsOptions, &s.optionFlags, 112},
        {kSettingsOptions, &s.reserved113[1], 114},
        {kSettingsGeneral, &s.channels[0].mode, -1},
        {kSettingsChannels, &s.reserved20, -1},
        {kSettingsOptions, &s.reserved113[1] + 1, -1},
        {kSettingsOptions, &other, -1},
        {kSettingsOptions, nullptr, -1},
        {static_cast<SettingsArea>(-1), &s.systemId, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(g_ZEFOFunc.SettingsAddress(c.area, c.byte), c.address) << c.address;
}

// ---- Decoding ----

namespace {

// A settings block whose every byte holds its own address.
Bytes AddressedBlock()
{
    // Addresses 0 to 126 each fit in a byte, so a value decoded from the wrong place shows which
    // address it came from.
    Bytes data(127);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    return data;
}

} // namespace

TEST_F(CommandLayerTest, IdentityIsStoredWhole)
{
    const Bytes frame = IdentityReply("ZE-FODN", 0x38, 2, 5, 6, 1);
    EXPECT_FALSE(g_ZEFOFunc.HasIdentity());
    // The return value tells whether a further request was queued: 0 here, 1 after a full settings
    // read.
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(frame.data(), frame.size()), 0);
    // The identity is kept as the whole 30-byte frame, from F1 to F2, whereas the status keeps
    // only its six data bytes.
    EXPECT_EQ(memcmp(&g_ZEFOFunc.m_identity, frame.data(), 30), 0);
    EXPECT_TRUE(g_ZEFOFunc.HasIdentity());
    EXPECT_EQ(g_ZEFOFunc.Identity().ModelName(), "ZE-FODN");
    EXPECT_EQ(g_ZEFOFunc.Identity().ModelCode(), 0x38);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(CommandLayerTest, StatusIsStoredEvenUnasked)
{
    // No status request was queued before, so the reply must be accepted by its code alone.
    const Bytes frame = ReplyFrame(0x41, Hex("05 AA BB 81 01 08"));
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(frame.data(), frame.size()), 0);
    EXPECT_EQ(memcmp(&g_ZEFOFunc.m_status, frame.data() + 4, 6), 0);
    EXPECT_TRUE(g_ZEFOFunc.m_status.IsBypassOn());
    EXPECT_TRUE(g_ZEFOFunc.m_status.IsChannelOn(3));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(CommandLayerTest, FullSettingsReadFillsTheFiveAreasAndAsksForTheStatus)
{
    const Bytes frame = BlockReply(0, AddressedBlock());
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(frame.data(), frame.size()), 1);
    const ControllerSettings& s = g_ZEFOFunc.m_settings;
    // Only the areas are kept. The addresses between them, such as 21 to 31 between the general
    // and the channel area, have no place in the record and are dropped.
    for (int area = 0; area < kSettingsAreaCount; ++area) {
        const uint8_t* bytes = s.AreaBytes(static_cast<SettingsArea>(area));
        for (size_t i = 0; i < kSettingsAreas[area].length; ++i)
            EXPECT_EQ(bytes[i], kSettingsAreas[area].blockAddress + i) << "area " << area << " byte " << i;
    }
    // The same bytes read through the accessors: the off delay of index 7 is at 32 + 21 + 2 = 55,
    // and the subnet mask starts at 79.
    EXPECT_EQ(s.SystemId(), 17);
    EXPECT_EQ(s.ChannelOffDelay(7), 55);
    EXPECT_EQ(s.SubnetMask()[0], 79);
    EXPECT_EQ(s.OptionFlags(), 112);
    // The status request carries the byte at block address 16.
    const QueuedRecord r = TakeOne();
    EXPECT_EQ(r.frame, ReplyFrame(0x21, Hex("10")));
    EXPECT_EQ(r.header.expectedReply, 0x41u);
}

TEST_F(CommandLayerTest, OtherRepliesStoreNothingAndQueueNothing)
{
    // Filled with a value other than 0, so that clearing the record would show as well as storing
    // into it.
    memset(&g_ZEFOFunc.m_settings, 0x77, sizeof g_ZEFOFunc.m_settings);
    const ControllerSettings before = g_ZEFOFunc.m_settings;
    Bytes shortBlock = AddressedBlock();
    shortBlock.pop_back();
    struct Case {
        const char* name;
        Bytes frame;
    };
    // A block counts only with exactly 127 bytes from address 0. Address 0x10000 has its low 16
    // bits at 0, so it is told apart only if all four address bytes are compared.
    const Case cases[] = {
        {"block of 126 bytes", BlockReply(0, shortBlock)},
        {"block of 128 bytes", BlockReply(0, Bytes(128, 1))},
        {"block at address 1", BlockReply(1, AddressedBlock())},
        {"block at address 0x10000", BlockReply(0x10000, AddressedBlock())},
        {"write acknowledge", ReplyFrame(0x48, Hex("00"))},
        {"system acknowledge", ReplyFrame(0x4A, {})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_ZEFOFunc.DecodeReply(c.frame.data(), c.frame.size()), 0) << c.name;
        EXPECT_EQ(memcmp(&g_ZEFOFunc.m_settings, &before, sizeof before), 0) << c.name;
    }
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(g_ZEFOFunc.HasIdentity());
}

TEST_F(CommandLayerTest, FrameShorterThanItsCodeStoresNothing)
{
    const Bytes identity = IdentityReply("ZE", 1, 2, 5, 6, 1);
    // The buffer holds the complete frame of 30 bytes and only the stated length is one short, so
    // the decoder must go by the length it is given.
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(identity.data(), 29), 0);
    EXPECT_FALSE(g_ZEFOFunc.HasIdentity());
    const Bytes block = BlockReply(0, AddressedBlock());
    // A full block reply has 10 + 127 + 2 = 139 bytes; this is one less.
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(block.data(), 138), 0);
    EXPECT_EQ(g_ZEFOFunc.DecodeReply(nullptr, 30), 0);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(CommandLayerTest, NetworkWriteSendsTheUninterpretedBytesAsRead)
{
    Bytes data = AddressedBlock();
    // These addresses belong to reserved bytes inside the network area. A network write covers all
    // 29 bytes, so they must go back as they were read or the controller's values would be
    // overwritten.
    data[70] = 0xA5;
    data[83] = 0x88;
    data[84] = 0x13;
    data[92] = 0xEE;
    const Bytes frame = BlockReply(0, data);
    g_ZEFOFunc.DecodeReply(frame.data(), frame.size());
    TakeOne(); // the status request

    const uint8_t ip[4] = {10, 0, 0, 7};
    g_ZEFOFunc.m_settings.SetIpAddress(ip);
    EXPECT_EQ(g_ZEFOFunc.WriteNetwork(), 1);
    const QueuedRecord r = TakeOne();
    ASSERT_EQ(r.frame.size(), 12u + 29u);
    // Addresses 64 to 92 as read, with the new IP address laid over offset 7, which is 71 - 64.
    Bytes expected(data.begin() + 64, data.begin() + 93);
    memcpy(&expected[7], ip, 4);
    EXPECT_EQ(Bytes(r.frame.begin() + 10, r.frame.begin() + 39), expected);
    // The data starts at index 10 of the frame, so address 70 is at 10 + 6, address 83 at 10 + 19
    // and address 92 at 10 + 28.
    EXPECT_EQ(r.frame[10 + 6], 0xA5);
    EXPECT_EQ(r.frame[10 + 19], 0x88);
    EXPECT_EQ(r.frame[10 + 28], 0xEE);
}

TEST_F(CommandLayerTest, TickingChannelSwitchLockOverOptionFlags06Writes07)
{
    Bytes data(127, 0);
    // The flags share one byte and are written together. Setting the lock bit over 06 must keep
    // the two bits already there, giving 07 at address 112, which is 0x70.
    data[112] = 0x06;
    const Bytes frame = BlockReply(0, data);
    g_ZEFOFunc.DecodeReply(frame.data(), frame.size());
    // Takes the status request that the settings read queued, so only the write is left for the
    // last check.
    TakeOne();
    g_ZEFOFunc.m_settings.SetChannelSwitchLock(true);
    EXPECT_EQ(g_ZEFOFunc.WriteOptionFlags(), 1);
    EXPECT_EQ(TakeOne().frame, ReplyFrame(0x28, Hex("70 00 00 00 01 00 07")));
}

// ---- Without an open port ----

TEST_F(CommandLayerTest, ClosedPortQueuesNothingButTracesEveryFrame)
{
    CTraceCapture trace;
    // Lowered after SetUp raised it: the port object exists, so frames are still built and traced,
    // but the queue takes none and each request returns 0.
    m_pComm->m_bOpen = 0;
    const std::function<int()> requests[] = {
        [] { return g_ZEFOFunc.RequestIdentity(); },  [] { return g_ZEFOFunc.RequestStatus(); },
        [] { return g_ZEFOFunc.SetRun(1); },          [] { return g_ZEFOFunc.SetBypass(1); },
        [] { return g_ZEFOFunc.SetChannels(1, 1); },  [] { return g_ZEFOFunc.ReadSettings(); },
        [] { return g_ZEFOFunc.WriteSystemId(); },    [] { return g_ZEFOFunc.FactoryReset(); },
        [] { return g_ZEFOFunc.RequestKeepAlive(); },
    };
    for (const auto& r : requests) EXPECT_EQ(r(), 0);
    EXPECT_EQ(m_pComm->m_txQueue.GetCount(), 0u);
    const std::wstring text = CTraceCapture::Text();
    size_t lines = 0;
    // The heading stands once in each frame's line, so counting it counts the frames, one for each
    // of the nine requests.
    for (size_t at = text.find(L"CZEFOComm::TxD"); at != std::wstring::npos; at = text.find(L"CZEFOComm::TxD", at + 1))
        ++lines;
    EXPECT_EQ(lines, 9u);
}

TEST_F(CommandLayerTest, TxdLineIsWrittenForAFrameThatIsNotQueued)
{
    CTraceCapture trace;
    m_pComm->m_bOpen = 0;
    EXPECT_EQ(g_ZEFOFunc.RequestIdentity(), 0);
    // One write for the heading, with the code in hex and the length as three decimal digits, then
    // one for each byte and one for the line end: 8 writes for 6 bytes.
    const std::vector<std::wstring> expected = {
        L"CZEFOComm::TxD [0x26][006] >>", L" F1", L" 41", L" 00", L" 26", L" 67", L" F2", L"\n"};
    EXPECT_EQ(CTraceCapture::Writes(), expected);
}

TEST_F(CommandLayerTest, NothingIsTracedWhileTracingIsOff)
{
    CTraceCapture trace(0);
    // The port counts as open here, so the request is queued and returns 1; being silent must not
    // change what is sent.
    EXPECT_EQ(g_ZEFOFunc.RequestIdentity(), 1);
    EXPECT_TRUE(CTraceCapture::Writes().empty());
}

TEST(CommandLayerLifecycle, CreatePortConfiguresTheFrameLayerAndCloseClearsEverything)
{
    // This test runs without the fixture and needs the global to have no port object yet.
    ASSERT_EQ(g_ZEFOFunc.m_pComm, nullptr);
    // Never used as a real window, only compared. It is set before CreatePort, which passes it on
    // to the port object.
    HWND notify = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    g_ZEFOFunc.m_hNotifyWnd = notify;
    EXPECT_EQ(g_ZEFOFunc.CreatePort(), 1);
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    ASSERT_NE(comm, nullptr);
    EXPECT_EQ(comm->m_nTxPeriod, 10);
    EXPECT_EQ(comm->m_nIdlePeriod, 3000u);
    EXPECT_EQ(comm->m_pfnIdle, &CZEFOFunc::SendKeepAlive);
    EXPECT_EQ(comm->m_hWnd, notify);
    // CreatePort only makes and configures the object; it neither opens a port nor starts a
    // search.
    EXPECT_EQ(comm->m_bScanning, 0);
    EXPECT_EQ(comm->m_bOpen, 0);

    // Identity, status, settings and both flags are all given values other than 0, so that Close
    // has something to clear in each.
    const Bytes identity = IdentityReply("ZE-FODN", 0x38, 2, 5, 6, 1);
    g_ZEFOFunc.DecodeReply(identity.data(), identity.size());
    const Bytes status = ReplyFrame(0x41, Hex("01 02 03 04 05 06"));
    g_ZEFOFunc.DecodeReply(status.data(), status.size());
    g_ZEFOFunc.m_settings.SetSystemId(9);
    g_ZEFOFunc.m_bConnected = 1;
    comm->m_bScanning = 1;

    const DWORD started = GetTickCount();
    g_ZEFOFunc.Close();
    // The unsigned difference stays right even if the tick count wraps round to 0 in between. The
    // bound below 1000 allows for the coarse steps of GetTickCount.
    const DWORD took = GetTickCount() - started;
    EXPECT_GE(took, 950u); // the port settles for 1000 ms
    EXPECT_EQ(g_ZEFOFunc.m_pComm, nullptr);
    EXPECT_EQ(g_ZEFOFunc.m_bConnected, 0);
    EXPECT_FALSE(g_ZEFOFunc.HasIdentity());
    EXPECT_EQ(g_ZEFOFunc.Identity().ModelCode(), 0);
    const ControllerSettings zeroSettings{};
    const ControllerStatus zeroStatus{};
    EXPECT_EQ(memcmp(&g_ZEFOFunc.m_settings, &zeroSettings, sizeof zeroSettings), 0);
    EXPECT_EQ(memcmp(&g_ZEFOFunc.m_status, &zeroStatus, sizeof zeroStatus), 0);
    // The notify window is the one setting that outlasts Close, so a port created later reports to
    // the same window.
    EXPECT_EQ(g_ZEFOFunc.m_hNotifyWnd, notify);

    // Every request now returns 0: there is no port object to queue on.
    EXPECT_EQ(g_ZEFOFunc.RequestIdentity(), 0);
    EXPECT_EQ(g_ZEFOFunc.RequestStatus(), 0);
    EXPECT_EQ(g_ZEFOFunc.SetRun(1), 0);
    EXPECT_EQ(g_ZEFOFunc.SetBypass(1), 0);
    EXPECT_EQ(g_ZEFOFunc.SetChannels(0xFF, 0xFF), 0);
    EXPECT_EQ(g_ZEFOFunc.ReadSettings(), 0);
    // The area, count and byte are valid here, so the 0 can come only from the lack of a port
    // object.
    EXPECT_EQ(g_ZEFOFunc.WriteSettings(kSettingsGeneral, 1, &g_ZEFOFunc.m_settings.systemId), 0);
    EXPECT_EQ(g_ZEFOFunc.WriteNetwork(), 0);
    EXPECT_EQ(g_ZEFOFunc.FactoryReset(), 0);
    EXPECT_EQ(g_ZEFOFunc.RequestKeepAlive(), 0);
    CZEFOFunc::SendKeepAlive(); // harmless without a port object
    // Given back as null, since the made-up handle would otherwise stay in the global for later
    // tests.
    g_ZEFOFunc.m_hNotifyWnd = nullptr;
}

TEST(CommandLayerLifecycle, CloseWithoutPortDoesNotWait)
{
    // The settling time belongs to closing a port object; with none there, Close must return well
    // before the 1000 ms are over.
    const DWORD started = GetTickCount();
    g_ZEFOFunc.Close();
    EXPECT_LT(GetTickCount() - started, 900u);
}

TEST(CommandLayerLifecycle, DestructorClosesThePortAndWaits)
{
    const DWORD started = GetTickCount();
    {
        // A local object, apart from the global one. Its destructor runs at the end of the inner
        // block, so the time read afterwards includes the wait although Close is never called
        // here.
        CZEFOFunc func;
        func.CreatePort();
    }
    EXPECT_GE(GetTickCount() - started, 950u);
}
