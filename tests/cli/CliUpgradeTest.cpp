// `tavro-cli upgrade` against the simulated boot loader: the entry request, one block per
// reply byte, repeats after refusals, the end after five refusals of one block or after
// more than 40 silent ticks of 250 ms.
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include <cstdio>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks of the given payload lengths with recognisable contents, and the trailer byte.
Bytes Image(const std::vector<uint16_t>& lengths, uint8_t trailer, std::vector<Bytes>* blocks = nullptr)
{
    // Each block is a two-byte payload length, high byte first, followed by the payload, so it
    // takes n + 2 bytes in the file: 300 becomes 0x01 0x2C and 300 more bytes. A length of 0
    // leaves just the two length bytes. Lengths {10, 20, 30} give 12 + 22 + 32 + 1 = 67 bytes in
    // all.
    Bytes data;
    uint8_t fill = 1;
    for (uint16_t n : lengths) {
        Bytes block = {uint8_t(n >> 8), uint8_t(n & 0xFF)};
        // The payload counts up from a start value that differs from block to block, wrapping
        // after 255, so a lost, repeated or swapped block shows up in a comparison.
        for (uint16_t i = 0; i < n; ++i) block.push_back(uint8_t(fill + i));
        ++fill;
        data.insert(data.end(), block.begin(), block.end());
        // The copy keeps the two length bytes, because the simulated boot loader's records are
        // compared with it byte for byte.
        if (blocks) blocks->push_back(block);
    }
    data.push_back(trailer);
    return data;
}

// Binary mode matters: in text mode each 0x0A byte would be written as 0x0D 0x0A and shift all
// that follows. The path comes back empty when the file cannot be opened.
std::wstring WriteImage(const wchar_t* name, const Bytes& data)
{
    const std::wstring path = CCliProcess::TempFile(name);
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return std::wstring();
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return path;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<SimBootReply> Script(const char* text)
{
    std::vector<SimBootReply> script;
    CControllerModel::ParseBootScript(text, script);
    return script;
}

class CliUpgrade : public CliEndToEnd {
protected:
    unsigned BootEntries()
    {
        unsigned n = 0;
        m_sim.Model([&](CControllerModel& m) { n = m.BootEntries(); });
        return n;
    }
    std::vector<Bytes> BlocksRead()
    {
        std::vector<Bytes> blocks;
        for (const SimBootBlock& b : m_sim.BootBlocks()) blocks.push_back(b.bytes);
        return blocks;
    }
};

// Ten blocks: 300 needs the high length byte, 0 has no payload at all and 1 is the shortest that
// has one.
const std::vector<uint16_t> kLengths = {64, 0, 300, 1, 64, 64, 200, 64, 16, 64};

} // namespace

TEST_F(CliUpgrade, EveryBlockIsSentOnceThenTheRestartedControllerShowsItsNewFirmware)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"good.bin", Image(kLengths, CControllerModel::kDefaultModelCode, &blocks));
    // The controller restarts with the firmware it was given.
    CliResult r;
    // The program runs on a second thread because the firmware version has to change while it is
    // still at work: after the last block has arrived, but before it asks the controller again.
    std::thread cli([&] { r = Cli({L"upgrade", file}); });
    const bool uploaded = m_sim.WaitForBootBlocks(blocks.size(), 30000);
    m_sim.SetFirmwareVersion(2, 6, 0, 3);
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole test program.
    cli.join();
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(BootEntries(), 1u);
    EXPECT_EQ(BlocksRead(), blocks);
    // The entry request went out raw, right after the connection's three frames.
    const Bytes raw = m_sim.RawBytes();
    const Bytes entry = {0xFE, 0xC0, 0x40, 0xFD};
    EXPECT_NE(std::search(raw.begin(), raw.end(), entry.begin(), entry.end()), raw.end());
    ExpectConnectionFrames();
    EXPECT_TRUE(Contains(r.out, "] 100%  ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "bytes  ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "left")) << r.out;
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    EXPECT_TRUE(Contains(r.out, "is back: firmware 2.5.6.1 before, 2.6.0.3 now")) << r.out;
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 2u) << "found before and after the upload";
}

TEST_F(CliUpgrade, NoWaitEndsAsSoonAsTheUploadIsComplete)
{
    const std::wstring file = WriteImage(L"nowait.bin", Image({16, 16}, CControllerModel::kDefaultModelCode));
    CliResult r = Cli({L"upgrade", file, L"--no-wait"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    EXPECT_FALSE(Contains(r.out, "is back")) << r.out;
    // One 0x26 frame finds the controller before the upload; the second one, seen in the test
    // above, belongs to the wait that --no-wait leaves out.
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u) << "not asked again";
}

TEST_F(CliUpgrade, AControllerThatDoesNotComeBackIsReportedWithItsOwnExitCode)
{
    // It stays in its boot loader after the last block, answering no frame.
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    const std::wstring file = WriteImage(L"stuck.bin", Image({16}, CControllerModel::kDefaultModelCode));
    // The limit is raised to 90 s because the program itself waits 30 s for the controller after
    // the upload; it must end by itself to give its own exit code.
    CliResult r = Cli({L"upgrade", file}, 90000);
    EXPECT_EQ(r.exitCode, unsigned(kExitNotBack)) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    EXPECT_TRUE(Contains(r.err, "did not answer on COM90 within 30 s")) << r.err;
}

TEST_F(CliUpgrade, AnInterruptStopsAfterTheBlockInFlightAndSaysWhatToDo)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    const std::wstring file =
        WriteImage(L"break.bin", Image(std::vector<uint16_t>(20, 254), CControllerModel::kDefaultModelCode, &blocks));
    // The condition holds from the third block on, but it is polled, and the program may send more
    // before the message reaches it. Hence the range of 3 to 5 blocks below instead of an exact
    // count.
    CliResult r = CCliProcess::RunAndInterrupt({L"upgrade", file}, [&] { return m_sim.BootBlocks().size() >= 3; });
    EXPECT_EQ(r.exitCode, unsigned(kExitInterrupted)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "stopped by Ctrl+C after the block in flight")) << r.err;
    EXPECT_TRUE(Contains(r.err, "boot loader")) << r.err;
    EXPECT_TRUE(Contains(r.err, "run the same upgrade again")) << r.err;
    const std::vector<Bytes> read = BlocksRead();
    EXPECT_GE(read.size(), 3u);
    EXPECT_LE(read.size(), 5u) << "stopped after the block in flight";
    // What was read must be the start of the image, in order and without repeats.
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], blocks[i]) << i;
}

TEST_F(CliUpgrade, FiveRefusalsOfOneBlockEndTheUploadAsFailed)
{
    std::vector<Bytes> blocks;
    const std::wstring file =
        WriteImage(L"refused.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    // The first ack answers the entry request and the second one block 0; the five refusals then
    // all fall on block 1, which is therefore expected five times.
    m_sim.SetBootScript(Script("ack,ack,5*refuse"));
    CliResult r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    const std::vector<Bytes> expected = {blocks[0], blocks[1], blocks[1], blocks[1], blocks[1], blocks[1]};
    EXPECT_EQ(BlocksRead(), expected);
    // Offset 12 is where block 1 starts: 2 length bytes and 10 payload bytes of block 0 lie before
    // it.
    EXPECT_TRUE(Contains(r.err, "refused the block at offset 12 five times")) << r.err;
    EXPECT_TRUE(Contains(r.err, "run the same upgrade again")) << r.err;
}

TEST_F(CliUpgrade, SilenceOfMoreThanFortyTicksEndsTheUpload)
{
    std::vector<Bytes> blocks;
    const std::wstring file =
        WriteImage(L"silent.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    m_sim.SetBootScript(Script("ack,ack,silent"));
    CliResult r = Cli({L"upgrade", file}, 60000);
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    // Unlike a refusal, silence does not make the program send the block again, so block 1 appears
    // once.
    EXPECT_EQ(BlocksRead(), (std::vector<Bytes>{blocks[0], blocks[1]}));
    EXPECT_TRUE(Contains(r.err, "did not answer for more than 10 s")) << r.err;
    // The total is 12 + 22 + 32 = 66: the trailer byte is not counted. Just block 0 was
    // acknowledged, which makes 12.
    EXPECT_TRUE(Contains(r.err, "12 of 66 bytes accepted")) << r.err;
    // 41 ticks of 250 ms after the last reply byte, give or take the start of the program.
    EXPECT_GE(r.elapsedMs, 10000u);
}

TEST_F(CliUpgrade, ImagesThatDoNotFitAreRefusedBeforeTheBootLoader)
{
    // For another model: found out once the controller has told its model code.
    std::wstring file = WriteImage(L"other.bin", Image(kLengths, 0x37));
    CliResult r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "model code 0x37")) << r.err;
    EXPECT_TRUE(Contains(r.err, "model code 0x38")) << r.err;
    EXPECT_EQ(BootEntries(), 0u);
    EXPECT_TRUE(CommandFrames().empty());

    // Blocks that do not end at the trailer: refused before the line is even opened.
    m_sim.ClearRecords();
    Bytes broken = Image({10, 20}, CControllerModel::kDefaultModelCode);
    // Block 0 fills bytes 0 to 11, so byte 13 is the low length byte of block 1. With 21 instead
    // of 20 that block also takes in the trailer at byte 34, and no trailer is left.
    broken[13] = 21;
    file = WriteImage(L"broken.bin", broken);
    r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "runs past the end")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());

    // TempFile gives a path without creating the file, and nothing is written to it here.
    r = Cli({L"upgrade", CCliProcess::TempFile(L"absent.bin")});
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "could not be read")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());
}
