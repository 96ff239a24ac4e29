// `tavro-cli upgrade` against the simulated boot loader: the entry request, one block per
// reply byte, repeats after refusals, the end after five refusals of one block or after
// more than 40 silent ticks of 250 ms.
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks of the given payload lengths with recognisable contents, and the trailer byte.
Bytes Image(const std::vector<uint16_t>& lengths, uint8_t trailer, std::vector<Bytes>* blocks = nullptr)
{
    Bytes data;
    uint8_t fill = 1;
    for (uint16_t n : lengths) {
        Bytes block = {uint8_t(n >> 8), uint8_t(n & 0xFF)};
        for (uint16_t i = 0; i < n; ++i) block.push_back(uint8_t(fill + i));
        ++fill;
        data.insert(data.end(), block.begin(), block.end());
        if (blocks) blocks->push_back(block);
    }
    data.push_back(trailer);
    return data;
}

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

const std::vector<uint16_t> kLengths = {64, 0, 300, 1, 64, 64, 200, 64, 16, 64};

} // namespace

TEST_F(CliUpgrade, EveryBlockIsSentOnceWhenAllAreAcceptedAndTheUploadCompletes)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"good.bin", Image(kLengths, CControllerModel::kDefaultModelCode, &blocks));
    CliResult r = Cli({L"upgrade", file});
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
}

TEST_F(CliUpgrade, ARefusedBlockIsSentAgainAndAnAcceptanceStartsTheCountAgain)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"retry.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    // entry, block 0 refused 4 times then taken, block 1 refused 4 times then taken, block 2.
    m_sim.SetBootScript(Script("ack,4*refuse,ack,4*0x22,ack,ack"));
    CliResult r = Cli({L"upgrade", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const std::vector<Bytes> expected = {blocks[0], blocks[0], blocks[0], blocks[0], blocks[0], blocks[1], blocks[1],
                                         blocks[1], blocks[1], blocks[1], blocks[2]};
    EXPECT_EQ(BlocksRead(), expected);
}

TEST_F(CliUpgrade, FiveRefusalsOfOneBlockEndTheUploadAsFailed)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"refused.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    m_sim.SetBootScript(Script("ack,ack,5*refuse"));
    CliResult r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    const std::vector<Bytes> expected = {blocks[0], blocks[1], blocks[1], blocks[1], blocks[1], blocks[1]};
    EXPECT_EQ(BlocksRead(), expected);
    EXPECT_TRUE(Contains(r.err, "refused the block at offset 12 five times")) << r.err;
    EXPECT_TRUE(Contains(r.err, "run the same upgrade again")) << r.err;
}

TEST_F(CliUpgrade, ARefusedEntryRequestCountsAsTheFirstRefusalOfBlockZero)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"entry.bin", Image({10, 20}, CControllerModel::kDefaultModelCode, &blocks));
    m_sim.SetBootScript(Script("5*refuse"));
    CliResult r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    EXPECT_EQ(BlocksRead(), (std::vector<Bytes>(4, blocks[0])));
}

TEST_F(CliUpgrade, SilenceOfMoreThanFortyTicksEndsTheUpload)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"silent.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    m_sim.SetBootScript(Script("ack,ack,silent"));
    CliResult r = Cli({L"upgrade", file}, 60000);
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    EXPECT_EQ(BlocksRead(), (std::vector<Bytes>{blocks[0], blocks[1]}));
    EXPECT_TRUE(Contains(r.err, "did not answer for more than 10 s")) << r.err;
    EXPECT_TRUE(Contains(r.err, "12 of 66 bytes accepted")) << r.err;
    // 41 ticks of 250 ms after the last reply byte, give or take the start of the program.
    EXPECT_GE(r.elapsedMs, 10000u);
}

TEST_F(CliUpgrade, AnImageWithoutBlocksCompletesAtTheFirstReply)
{
    const std::wstring file = WriteImage(L"empty.bin", Image({}, CControllerModel::kDefaultModelCode));
    CliResult r = Cli({L"upgrade", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(BootEntries(), 1u);
    EXPECT_TRUE(BlocksRead().empty());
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
    broken[13] = 21;
    file = WriteImage(L"broken.bin", broken);
    r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "runs past the end")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());

    r = Cli({L"upgrade", CCliProcess::TempFile(L"absent.bin")});
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "could not be read")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());
}
