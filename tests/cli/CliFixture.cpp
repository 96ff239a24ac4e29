/*
 * Opens and closes the rig around each test, runs the program and sorts the frames that the
 * simulated controller recorded. The records pile up over runs, and the sorting looks for the
 * first status request, so it fits one connecting run. A test therefore clears the records before
 * it looks at the frames of another.
 */
#include "tests/cli/CliFixture.h"

void CliEndToEnd::SetUp()
{
    ASSERT_FALSE(CCliProcess::ProgramPath().empty()) << "TAVRO_BUILD_DIR is not set";
    ASSERT_TRUE(Open()) << Error(); // every reply byte on its own, at 9600 baud
}

void CliEndToEnd::TearDown()
{
    Close();
}

CliResult CliEndToEnd::Cli(const std::vector<std::wstring>& args, DWORD timeoutMs)
{
    return CCliProcess::Run(args, timeoutMs);
}

std::vector<CliEndToEnd::Bytes> CliEndToEnd::AllFrames() const
{
    std::vector<Bytes> frames;
    for (const SimFrame& f : m_sim.Frames()) frames.push_back(f.bytes);
    return frames;
}

std::vector<CliEndToEnd::Bytes> CliEndToEnd::CommandFrames() const
{
    const Bytes keepAlive = {0xF1, 0x41, 0x00, 0x2A, 0x00, 0x6B, 0xF2};
    std::vector<Bytes> frames;
    bool connected = false;
    for (const SimFrame& f : m_sim.Frames()) {
        if (!connected) {
            connected = f.code == 0x21;
            continue;
        }
        // Keep-alives depend on timing and are dropped. The whole frame is compared, since a
        // factory reset has the same code 0x2A with another payload.
        if (f.bytes != keepAlive) frames.push_back(f.bytes);
    }
    return frames;
}

void CliEndToEnd::ExpectConnectionFrames() const
{
    const std::vector<Bytes> frames = AllFrames();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_GE(frames.size(), 3u) << Hex(frames);
    EXPECT_EQ(frames[0], (Bytes{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
    EXPECT_EQ(frames[1], (Bytes{0xF1, 0x41, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x67, 0xF2}));
    // The status request carries the settings byte at block address 16.
    EXPECT_EQ(frames[2], Frame(0x21, {m_sim.Settings()[16]}));
}

// The address takes four bytes and the length two, low byte first, then comes the data: address
// 112 goes out as 70 00 00 00 in hex.
CliEndToEnd::Bytes CliEndToEnd::WriteFrame(uint32_t address, const Bytes& data)
{
    Bytes payload(6 + data.size());
    for (int i = 0; i < 4; ++i) payload[i] = uint8_t(address >> (8 * i));
    payload[4] = uint8_t(data.size());
    payload[5] = uint8_t(data.size() >> 8);
    for (size_t i = 0; i < data.size(); ++i) payload[6 + i] = data[i];
    return Frame(0x28, payload);
}

std::string CliEndToEnd::Hex(const std::vector<Bytes>& frames)
{
    std::string text;
    for (const Bytes& f : frames) text += CSimulatorPort::Hex(f) + "\n";
    return text;
}
