// `tavro-cli upgrade` against the simulated boot loader: the entry request, one block per
// reply byte, repeats after refusals, the end after five refusals of one block or after
// more than 40 silent ticks of 250 ms.
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/BootLoaderBytes.h"
#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks of the given payload lengths with recognisable contents, and the trailer byte.
Bytes Image(const std::vector<uint16_t>& lengths, uint8_t trailer, std::vector<Bytes>* blocks = nullptr)
{
    Bytes data;
    // Each block's payload counts up from its own start value: the first block holds 1, 2, 3 and
    // so on, the second 2, 3, 4. Blocks of equal length therefore differ, and a repeated or
    // swapped one shows up in a comparison. A block of length 0 is just its two length bytes.
    uint8_t fill = 1;
    for (uint16_t n : lengths) {
        // The length goes first, high byte before low byte: 300 becomes 01 2C.
        Bytes block = {uint8_t(n >> 8), uint8_t(n & 0xFF)};
        // The cast lets the values wrap past 255, which the block of 300 bytes needs.
        for (uint16_t i = 0; i < n; ++i) block.push_back(uint8_t(fill + i));
        ++fill;
        data.insert(data.end(), block.begin(), block.end());
        // The copy includes the two length bytes, because the simulator's record of a block is
        // compared with it byte for byte.
        if (blocks) blocks->push_back(block);
    }
    // The trailer belongs to no block, so it is missing from the list in blocks. The tests put a
    // model code here.
    data.push_back(trailer);
    return data;
}

// Binary mode matters: in text mode each byte 0x0A would be written as two bytes and shift
// everything behind it. If the file cannot be opened, the path returned is empty.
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

// The text lists the boot loader's replies in order, separated by commas, and a count with a star
// repeats one: "ack,ack,5*refuse" stands for seven replies.
std::vector<SimBootReply> Script(const char* text)
{
    std::vector<SimBootReply> script;
    CControllerModel::ParseBootScript(text, script);
    return script;
}

// Adds to the end-to-end fixture a view of what the simulated boot loader went through: how often
// it was entered, and the blocks it read.
class CliUpgrade : public CliEndToEnd {
protected:
    unsigned BootEntries()
    {
        unsigned n = 0;
        // The model is reached only inside the callback, so the count is carried out through a
        // captured variable.
        m_sim.Model([&](CControllerModel& m) { n = m.BootEntries(); });
        return n;
    }
    // Blocks are listed in the order they were read, and a block sent again after a refusal
    // appears again.
    std::vector<Bytes> BlocksRead()
    {
        std::vector<Bytes> blocks;
        for (const SimBootBlock& b : m_sim.BootBlocks()) blocks.push_back(b.bytes);
        return blocks;
    }
};

// The lengths include the edge cases: an empty block, a single byte, and two longer blocks, of
// which the one of 300 needs both length bytes.
const std::vector<uint16_t> kLengths = {64, 0, 300, 1, 64, 64, 200, 64, 16, 64};

} // namespace

// The program runs on a second thread because the simulator's firmware version has to change while
// it is at work: after the last block, but before it asks the controller again.
TEST_F(CliUpgrade, EveryBlockIsSentOnceThenTheRestartedControllerShowsItsNewFirmware)
{
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"good.bin", Image(kLengths, CControllerModel::kDefaultModelCode, &blocks));
    // The controller restarts with the firmware it was given.
    CliResult r;
    std::thread cli([&] { r = Cli({L"upgrade", file}); });
    // The result is only stored here and asserted after the join. An ASSERT that returned earlier
    // would destroy a thread still joinable, which ends the whole test program.
    const bool uploaded = m_sim.WaitForBootBlocks(blocks.size(), 30000);
    m_sim.SetFirmwareVersion(2, 6, 0, 3);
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

// The single identity request is the one from the connection before the upload. Waiting for the
// restart would add a second, as in the test above.
TEST_F(CliUpgrade, NoWaitEndsAsSoonAsTheUploadIsComplete)
{
    const std::wstring file = WriteImage(L"nowait.bin", Image({16, 16}, CControllerModel::kDefaultModelCode));
    CliResult r = Cli({L"upgrade", file, L"--no-wait"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    EXPECT_FALSE(Contains(r.out, "is back")) << r.out;
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), 1u) << "not asked again";
}

TEST_F(CliUpgrade, AControllerThatDoesNotComeBackIsReportedWithItsOwnExitCode)
{
    // It stays in its boot loader after the last block, answering no frame.
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    const std::wstring file = WriteImage(L"stuck.bin", Image({16}, CControllerModel::kDefaultModelCode));
    // The program itself waits 30 s for the controller, so the run gets a longer limit than usual.
    CliResult r = Cli({L"upgrade", file}, 90000);
    EXPECT_EQ(r.exitCode, unsigned(kExitNotBack)) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    EXPECT_TRUE(Contains(r.err, "did not answer on COM90 within 30 s")) << r.err;
}

TEST_F(CliUpgrade, AnInterruptStopsAfterTheBlockInFlightAndSaysWhatToDo)
{
    std::vector<Bytes> blocks;
    // Pacing slows the line down, so the twenty blocks are still under way when the interrupt
    // arrives.
    m_sim.SetPacing(true);
    const std::wstring file =
        WriteImage(L"break.bin", Image(std::vector<uint16_t>(20, 254), CControllerModel::kDefaultModelCode, &blocks));
    // The interrupt is sent once the simulator has recorded three blocks.
    CliResult r = CCliProcess::RunAndInterrupt({L"upgrade", file}, [&] { return m_sim.BootBlocks().size() >= 3; });
    EXPECT_EQ(r.exitCode, unsigned(kExitInterrupted)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "stopped by Ctrl+C after the block in flight")) << r.err;
    EXPECT_TRUE(Contains(r.err, "boot loader")) << r.err;
    EXPECT_TRUE(Contains(r.err, "run the same upgrade again")) << r.err;
    const std::vector<Bytes> read = BlocksRead();
    EXPECT_GE(read.size(), 3u);
    // The upper bound leaves room for blocks that go out between the third one being seen and the
    // interrupt taking effect.
    EXPECT_LE(read.size(), 5u) << "stopped after the block in flight";
    // What was read must be the start of the image, in order and without repeats.
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], blocks[i]) << i;
}

TEST_F(CliUpgrade, FiveRefusalsOfOneBlockEndTheUploadAsFailed)
{
    std::vector<Bytes> blocks;
    const std::wstring file =
        WriteImage(L"refused.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    // The first ack answers the entry request and the second the first block. The five refusals
    // all fall on the second block, so the third is not sent.
    m_sim.SetBootScript(Script("ack,ack,5*refuse"));
    CliResult r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    const std::vector<Bytes> expected = {blocks[0], blocks[1], blocks[1], blocks[1], blocks[1], blocks[1]};
    EXPECT_EQ(BlocksRead(), expected);
    // The first block takes 2 length bytes and 10 of payload, so the second starts at offset 12.
    EXPECT_TRUE(Contains(r.err, "refused the block at offset 12 five times")) << r.err;
    EXPECT_TRUE(Contains(r.err, "run the same upgrade again")) << r.err;
}

TEST_F(CliUpgrade, SilenceOfMoreThanFortyTicksEndsTheUpload)
{
    std::vector<Bytes> blocks;
    const std::wstring file =
        WriteImage(L"silent.bin", Image({10, 20, 30}, CControllerModel::kDefaultModelCode, &blocks));
    // The entry request and the first block are acknowledged, then nothing more comes.
    m_sim.SetBootScript(Script("ack,ack,silent"));
    CliResult r = Cli({L"upgrade", file}, 60000);
    EXPECT_EQ(r.exitCode, unsigned(kExitUploadFailed)) << r.Describe();
    // The second block appears once: silence, unlike a refusal, does not make the program send it
    // again.
    EXPECT_EQ(BlocksRead(), (std::vector<Bytes>{blocks[0], blocks[1]}));
    EXPECT_TRUE(Contains(r.err, "did not answer for more than 10 s")) << r.err;
    // The blocks take 12, 22 and 32 bytes, 66 in all. The trailer is not counted, and only the
    // first block was acknowledged.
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
    // The model codes are compared after connecting but before the entry request, so the
    // controller stays in its application.
    EXPECT_EQ(BootEntries(), 0u);
    EXPECT_TRUE(CommandFrames().empty());

    // Blocks that do not end at the trailer: refused before the line is even opened.
    m_sim.ClearRecords();
    Bytes broken = Image({10, 20}, CControllerModel::kDefaultModelCode);
    // Offsets 12 and 13 hold the second block's length, 00 14. With 21 instead of 20 the block
    // reaches from offset 14 to 34, the last byte of the 35, and so swallows the trailer.
    broken[13] = 21;
    file = WriteImage(L"broken.bin", broken);
    r = Cli({L"upgrade", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "runs past the end")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());

    // No file of this name is written, so reading it fails, and here too the line stays untouched.
    r = Cli({L"upgrade", CCliProcess::TempFile(L"absent.bin")});
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "could not be read")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());
}

// ---- upgrade --recover: straight to the boot loader on one port ----

namespace {

using BootLoaderBytes::kEntryRequest;
using BootLoaderBytes::OnlyEntryRequests;

// Counts the two length bytes of each block but not the trailer: three blocks of 64 give 198.
size_t StreamBytes(const std::vector<uint16_t>& lengths)
{
    size_t n = 0;
    for (uint16_t l : lengths) n += l + 2u;
    return n;
}

// Adds what a recovery needs: a simulated controller that can be left with half an application,
// the command line for it, and a wait on raw bytes, since entry requests are not blocks.
class CliRecover : public CliUpgrade {
protected:
    // A controller that knows when its application is whole, and whose boot loader forgets
    // a frame sent into it once its bytes stop.
    void KnowTheImage(const std::vector<uint16_t>& lengths)
    {
        // The total must match the image that the test uploads, so both are made from the same
        // list of lengths.
        const uint32_t bytes = uint32_t(StreamBytes(lengths));
        m_sim.Model([bytes](CControllerModel& m) {
            m.SetBootImageBytes(bytes);
            m.SetBootReadTimeoutMs(500);
        });
    }
    // The --yes at the end gives the confirmation that the program otherwise asks for; the last
    // test leaves it out.
    std::vector<std::wstring> Recover(const std::wstring& file)
    {
        return {L"upgrade", file, L"--recover", L"--port", AppPortName(), L"--yes"};
    }
    // Polls the simulator's record until it holds at least this many bytes, and returns false when
    // the time runs out.
    bool WaitForRaw(size_t bytes, DWORD timeoutMs)
    {
        return CAppUnderTest::WaitFor([&] { return m_sim.RawBytes().size() >= bytes; }, timeoutMs);
    }
};

// Round brackets make this twelve blocks of 254 bytes; braces would make two blocks, of 12 and
// 254.
const std::vector<uint16_t> kRecoverLengths(12, 254);

} // namespace

// A plain upgrade is interrupted first to leave the controller stuck, a search then shows that it
// cannot be found, and the recovery has to bring it back.
TEST_F(CliRecover, AnUploadCutShortIsRecoveredAndTheControllerShowsItsNewFirmware)
{
    std::vector<Bytes> blocks;
    const std::wstring file =
        WriteImage(L"recover.bin", Image(kRecoverLengths, CControllerModel::kDefaultModelCode, &blocks));
    KnowTheImage(kRecoverLengths);
    CliResult cut = CCliProcess::RunAndInterrupt({L"upgrade", file}, [&] { return m_sim.BootBlocks().size() >= 3; });
    ASSERT_EQ(cut.exitCode, unsigned(kExitInterrupted)) << cut.Describe();
    // The rest of the test means something only if the interrupted upload really left the
    // controller in its boot loader.
    ASSERT_TRUE(m_sim.InBootLoader());
    // Left in its boot loader, it answers no frame: the plain upgrade cannot find it.
    CliResult lost = Cli({L"find", L"--port", AppPortName()});
    EXPECT_EQ(lost.exitCode, unsigned(kExitNoController)) << lost.Describe();

    // The first upload left blocks and raw bytes behind. Without clearing them, the wait for all
    // blocks could end early and the first bytes would be those of the wrong run.
    m_sim.ClearRecords();
    CliResult r;
    std::thread cli([&] { r = Cli(Recover(file), 90000); });
    const bool uploaded = m_sim.WaitForBootBlocks(blocks.size(), 60000);
    m_sim.SetFirmwareVersion(2, 6, 0, 3);
    cli.join();
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(BlocksRead(), blocks);
    const Bytes raw = m_sim.RawBytes();
    // The next check reads four bytes from the start, so they must be there.
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), kEntryRequest) << "the first bytes on the line";
    EXPECT_TRUE(Contains(r.out, "model code 0x38")) << r.out;
    EXPECT_TRUE(Contains(r.out, "switch it off and on")) << r.out;
    EXPECT_TRUE(Contains(r.out, "upload completed")) << r.out;
    // No earlier version is named, unlike in a plain upgrade: the controller could not be asked
    // before the recovery.
    EXPECT_TRUE(Contains(r.out, "SIM-8CH-FODN on COM90 is back: firmware 2.6.0.3 now")) << r.out;
}

// The controller starts switched off and is switched on only after several requests, so a program
// that asked just once would miss it.
TEST_F(CliRecover, TheRepeatedEntryRequestCatchesABootLoaderThatListensOnlyAMomentAfterPowerOn)
{
    const std::vector<uint16_t> lengths = {64, 64, 64};
    std::vector<Bytes> blocks;
    const std::wstring file = WriteImage(L"poweron.bin", Image(lengths, CControllerModel::kDefaultModelCode, &blocks));
    KnowTheImage(lengths);
    m_sim.Model([](CControllerModel& m) {
        // The boot loader listens for 3 s after power-on, so a request must fall inside that time.
        m.SetBootListenMs(3000);
        m.PowerOff();
    });
    CliResult r;
    std::thread cli([&] { r = Cli(Recover(file), 90000); });
    // Switched on while the program asks: a few entry requests have gone unanswered.
    const bool asked = WaitForRaw(3 * kEntryRequest.size(), 20000);
    // Power comes on even if the wait before it failed, so that the program can still finish and
    // be joined before the assertions.
    m_sim.PowerOn();
    const bool uploaded = m_sim.WaitForBootBlocks(blocks.size(), 30000);
    cli.join();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(BlocksRead(), blocks);
    EXPECT_EQ(BootEntries(), 1u) << "answered once, then no more entry requests";
    const Bytes raw = m_sim.RawBytes();
    // Everything in front of the first block is examined. If the block is not found, the search
    // gives the end and the whole record is examined.
    const auto firstBlock = std::search(raw.begin(), raw.end(), blocks[0].begin(), blocks[0].end());
    size_t entries = 0;
    EXPECT_TRUE(OnlyEntryRequests(Bytes(raw.begin(), firstBlock), entries));
    // At least three requests were recorded before power-on, and one more had to be answered after
    // it.
    EXPECT_GE(entries, 4u);
}

// Nothing answers, or something that is no boot loader: the program says so within the
// silence watch, and the line carried nothing but entry requests.
TEST_F(CliRecover, NoBootLoaderAnsweringEndsToldWithNothingButEntryRequestsSent)
{
    struct Case {
        const char* name;
        const char* script; // the boot loader's answers once the device took the entry request
        bool off;           // switched off: nothing reads the line
        bool text;          // a line of text comes instead of the entry request's answer
        const char* says;
    };
    const Case cases[] = {
        {"switched off", "", true, false, "no answer within 10 s"},
        {"answers another byte", "0x3F", false, false, "answered 0x3F"},
        {"answers a line of text", "silent", false, true, "not the acknowledge 0x11"},
    };
    const std::wstring file = WriteImage(L"foreign.bin", Image({16, 16}, CControllerModel::kDefaultModelCode));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one simulator: the first leaves it switched off, and a later one may
        // leave it in its boot loader. Both states are undone before the next script is set.
        m_sim.PowerOn();
        m_sim.LeaveBootLoader();
        m_sim.SetBootScript(Script(c.script));
        if (c.off) m_sim.PowerOff();
        // Clearing comes after the set-up and before the run, so the byte checks cover this case
        // alone.
        m_sim.ClearRecords();
        // The thread is started only for the case with text; otherwise it is not joinable and the
        // join below is skipped.
        std::thread device;
        if (c.text)
            device = std::thread([&] {
                // Waiting for one whole entry request makes the text arrive as if in answer to it.
                // The script for this case is silent, so the boot loader adds no reply of its own.
                if (WaitForRaw(kEntryRequest.size(), 20000)) m_sim.SendRaw({'E', 'R', 'R', '\r', '\n'});
            });
        const CliResult r = Cli(Recover(file), 60000);
        if (device.joinable()) device.join();
        EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, "no boot loader answered on COM90")) << r.err;
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(Contains(r.err, "nothing else was sent")) << r.err;
        size_t entries = 0;
        EXPECT_TRUE(OnlyEntryRequests(m_sim.RawBytes(), entries)) << CSimulatorPort::Hex(m_sim.RawBytes());
        EXPECT_TRUE(m_sim.BootBlocks().empty());
        // Told within the watch of 41 ticks of 250 ms, give or take the start of the program.
        EXPECT_LT(r.elapsedMs, 25000u);
        if (c.off) {
            // With nothing to answer, the program repeats its request for the whole watch. The
            // count is kept below the 41 ticks to allow for delays.
            EXPECT_GE(entries, 30u);
            EXPECT_GE(r.elapsedMs, 10000u);
        } else {
            EXPECT_GE(entries, 1u);
            // A wrong answer ends the run at once, so it must take clearly less than the 10 s of
            // silence.
            EXPECT_LT(r.elapsedMs, 8000u);
        }
    }
}

// A recovery cannot ask the controller for its model, so the error names the code from the image's
// trailer, 0x37 here, and asks for --yes.
TEST_F(CliRecover, TheRecoveryIsConfirmedByNameOfTheModelBeforeAnythingIsSent)
{
    const std::wstring file = WriteImage(L"confirm.bin", Image({16, 16}, 0x37));
    CliResult r = Cli({L"upgrade", file, L"--recover", L"--port", AppPortName()});
    EXPECT_EQ(r.exitCode, unsigned(kExitUsage)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "model code 0x37")) << r.err;
    EXPECT_TRUE(Contains(r.err, "--yes")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());

    // Confirmation does not skip the check of the file: a missing one still ends the run before
    // the line is used.
    r = Cli({L"upgrade", CCliProcess::TempFile(L"absent.bin"), L"--recover", L"--port", AppPortName(), L"--yes"});
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(m_sim.RawBytes().empty());
}
