/*
 * Checks the texts the console companion prints and the firmware file check whose result one of
 * them explains. Progress and durations are compared whole, because their rounding matters, while
 * the longer show and help texts are searched for the parts that must or must not appear. The
 * firmware tests build small images in memory, damage a length byte and expect the check to name
 * the broken rule and its offset.
 */
#include "cli/FirmwareCheck.h"
#include "cli/HelpText.h"
#include "cli/ProgressText.h"
#include "cli/ShowText.h"
#include "tests/support/IdentityRecord.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

TEST(CliProgressText, BarPercentBytesAndTimeLeft)
{
    // With nothing accepted there is no pace to reckon from, so the time left is dashes.
    EXPECT_EQ(ProgressBarText(0, 1000, 0, 10), "[----------]   0%  0/1000 bytes  --:-- left");
    // 250 bytes in 5000 ms is 50 bytes a second, so the other 750 need 15 s. A quarter of 10 cells
    // is 2.5, shown as 2.
    EXPECT_EQ(ProgressBarText(250, 1000, 5000, 10), "[##--------]  25%  250/1000 bytes  0:15 left");
    EXPECT_EQ(ProgressBarText(1000, 1000, 20000, 10), "[##########] 100%  1000/1000 bytes  0:00 left");
    // More than accepted is shown as all of it; an empty image is complete at once.
    EXPECT_EQ(ProgressBarText(2000, 1000, 20000, 4), "[####] 100%  1000/1000 bytes  0:00 left");
    EXPECT_EQ(ProgressBarText(0, 0, 0, 4), "[####] 100%  0/0 bytes  0:00 left");
    // Percent is cut, not rounded: 99.9 stays 99, so 100 appears only when everything is accepted.
    EXPECT_EQ(ProgressPercent(999, 1000), 99);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
}

TEST(CliProgressText, Durations)
{
    EXPECT_EQ(DurationText(0), "0:00");
    // Durations round to the nearest second, so 59499 ms is 59 s and 59500 ms is already a full
    // minute.
    EXPECT_EQ(DurationText(59499), "0:59");
    EXPECT_EQ(DurationText(59500), "1:00");
    EXPECT_EQ(DurationText(3600000), "1:00:00");
    EXPECT_EQ(DurationText(3723000), "1:02:03");
    EXPECT_EQ(DurationText(5, false), "--:--");
    // A large image at a slow pace: no overflow in the estimate.
    EXPECT_NE(ProgressBarText(1, 0xFFFFFFF0u, 100000, 10).find("left"), std::string::npos);
}

namespace {
// Builds the file layout the check expects: per block a two-byte length, high byte first, then
// that many payload bytes, and one trailer byte at the end.
std::vector<uint8_t> Image(std::initializer_list<uint16_t> blockLengths, uint8_t trailer)
{
    std::vector<uint8_t> data;
    for (uint16_t n : blockLengths) {
        data.push_back(static_cast<uint8_t>(n >> 8));
        data.push_back(static_cast<uint8_t>(n & 0xFF));
        data.insert(data.end(), n, 0xF1);
    }
    data.push_back(trailer);
    return data;
}
} // namespace

TEST(CliFirmwareCheck, NamesTheRuleThatFails)
{
    FirmwareFacts facts;
    std::vector<uint8_t> good = Image({256, 0, 5}, 0x38);
    EXPECT_EQ(CheckFirmwareFile(good.data(), good.size(), 0x38, facts), FirmwareProblem::None);
    EXPECT_EQ(facts.blocks, 3u);
    // Each block counts with its two length bytes, 258 + 2 + 7 = 267, and the trailer is left out.
    // The length 256 is stored as 01 00, so reading the bytes in the wrong order would fail here.
    EXPECT_EQ(facts.streamLength, 258u + 2 + 7);
    // With -1 for the model code the trailer is not compared; the blocks are still walked.
    EXPECT_EQ(CheckFirmwareFile(good.data(), good.size(), -1, facts), FirmwareProblem::None);
    EXPECT_EQ(CheckFirmwareFile(good.data(), good.size(), 0x37, facts), FirmwareProblem::WrongModel);
    EXPECT_EQ(facts.trailer, 0x38);
    const std::string text = FirmwareProblemText(FirmwareProblem::WrongModel, facts, 0x37, "ZE-8CH");
    EXPECT_NE(text.find("model code 0x38"), std::string::npos) << text;
    EXPECT_NE(text.find("ZE-8CH with model code 0x37"), std::string::npos) << text;

    std::vector<uint8_t> trailerOnly = {0x38};
    EXPECT_EQ(CheckFirmwareFile(trailerOnly.data(), 1, 0x38, facts), FirmwareProblem::None);
    EXPECT_EQ(facts.blocks, 0u);
    EXPECT_EQ(CheckFirmwareFile(nullptr, 0, 0x38, facts), FirmwareProblem::Empty);

    // The last block's length ends one byte after the trailer.
    std::vector<uint8_t> over = Image({10, 4}, 0x38);
    // The image has 19 bytes, so this is offset 13, the low length byte of the second block. With
    // 5 the block would cover offsets 14 to 18 and swallow the trailer. The reported offset 12 is
    // where that block starts.
    over[over.size() - 6] = 5;
    EXPECT_EQ(CheckFirmwareFile(over.data(), over.size(), 0x38, facts), FirmwareProblem::BlocksOverrun);
    EXPECT_EQ(facts.overrunOffset, 12u);
    // ... or one byte before it: the stray byte starts a block that runs past the end.
    std::vector<uint8_t> under = Image({10, 4}, 0x38);
    under[under.size() - 6] = 3;
    EXPECT_EQ(CheckFirmwareFile(under.data(), under.size(), 0x38, facts), FirmwareProblem::BlocksOverrun);
}

namespace {
ControllerIdentity Fodn()
{
    return MakeIdentity("ZE-8CH-FODN", 0x38);
}
} // namespace

TEST(CliShowText, FindLineAndShowSections)
{
    EXPECT_EQ(FindLineText("COM7", Fodn()), "COM7  ZE-8CH-FODN  model code 0x38  firmware 2.5.6.1");

    ControllerStatus status{};
    status.stateFlags = 0x01;
    // 0x05 has bits 0 and 2 set, which must show as channels 1 and 3 on.
    status.channelStatesLow = 0x05;
    status.channelEditLock = 0x02;
    ControllerSettings settings{};
    settings.systemId = 12;
    settings.runSwitchPushTime = 3;
    settings.dcOutputMode = 1;
    settings.channels[0].onDelay = 240;
    const uint8_t ip[4] = {192, 168, 0, 100};
    memcpy(settings.ipAddress, ip, 4);
    const std::string text = ShowText("COM7", Fodn(), status, settings);
    for (const char* part :
         {"Power sequencer on COM7", "ZE-8CH-FODN (model code 0x38)", "RUN                    on",
          "1:on 2:off 3:on 4:off", "System id              12", "RUN push time          3 s", "always-on (1)",
          "  1        off       240 s", "locked by the power sequencer", "IP address             192.168.0.100"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    ControllerIdentity plain = Fodn();
    // strncpy fills the rest of the 19 bytes with zeros, so nothing of -FODN is left. The model
    // code stays 0x38, which shows that the two missing sections depend on the name.
    strncpy(reinterpret_cast<char*>(plain.modelName), "ZE-8CH", 19);
    const std::string plainText = ShowText("COM7", plain, status, settings);
    EXPECT_EQ(plainText.find("DC output"), std::string::npos);
    EXPECT_EQ(plainText.find("IP address"), std::string::npos);
}

TEST(CliHelpText, EveryCommandHasItsHelpWithTheExitCodes)
{
    const std::string overview = HelpText("");
    for (const char* name :
         {"ports", "find", "show", "set", "switch", "bypass", "run", "factory-reset", "backup", "restore", "upgrade"}) {
        const std::string text = HelpText(name);
        // rfind with position 0 can match only at the start, so the text must begin with its usage
        // line.
        EXPECT_EQ(text.rfind(std::string("Usage: tavro-cli ") + name, 0), 0u) << name;
        EXPECT_NE(text.find("3 no power sequencer found"), std::string::npos) << name;
        EXPECT_NE(overview.find(std::string("  ") + name), std::string::npos) << name;
    }
    EXPECT_NE(HelpText("upgrade").find("--recover --port COMn [--yes]"), std::string::npos);
    // An unknown name gives an empty text, while an empty name gives the overview.
    EXPECT_EQ(HelpText("nothing"), "");
    EXPECT_NE(overview.find("7 a file could not be read or written"), std::string::npos);
}
