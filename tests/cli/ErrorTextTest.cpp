/*
 * Checks the lines the tool prints for errors and notes, and its preview of the writes that
 * settings would cause. ErrorLine's output is fed to ReadErrorLine, so the writer and the reader
 * must agree on the format. For the preview, words become changes, changes become planned writes,
 * and those are filled with bytes from the settings already read.
 */
#include "cli/ErrorText.h"
#include "cli/WritePreview.h"
#include "cli/ExitCode.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

TEST(CliErrorText, PlainLinesOrOneJsonObjectALine)
{
    // An empty target leaves out the prefix or the JSON field. Line breaks inside a message are
    // escaped in JSON, so one object stays on one line.
    const struct {
        int code;
        const char* message;
        bool json;
        const char* target;
        const char* line;
    } cases[] = {
        {kExitNoController, "COM7 could not be opened", false, "", "tavro-cli: COM7 could not be opened\n"},
        {kExitNoController, "COM7 could not be opened", false, "COM7", "tavro-cli: COM7: COM7 could not be opened\n"},
        {kExitUsage, "'x' is not a command", true, "", "{\"exitCode\":2,\"error\":\"'x' is not a command\"}\n"},
        {kExitRefused, "say \"no\"\r\nnow", true, "", "{\"exitCode\":4,\"error\":\"say \\\"no\\\"\\r\\nnow\"}\n"},
        {kExitNoController, "gone", true, "10.0.0.5:4001",
         "{\"target\":\"10.0.0.5:4001\",\"exitCode\":3,\"error\":\"gone\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorLine(c.code, c.message, c.json, c.target), c.line) << c.message;
    EXPECT_EQ(NoteLine("no COM port is present", true), "{\"note\":\"no COM port is present\"}\n");
    EXPECT_EQ(NoteLine("no COM port is present", false), "tavro-cli: no COM port is present\n");
}

// The parent of several runs reads each run's error lines back, plain or JSON.
TEST(CliErrorText, ARunsLinesAreReadBack)
{
    std::string line = ErrorLine(kExitNoController, "COM98 could not be opened", true);
    // ErrorLine ends its text with a newline; the reader is given the line without it.
    line.pop_back();
    ErrorLineParts parts = ReadErrorLine(line);
    EXPECT_FALSE(parts.note);
    EXPECT_EQ(parts.exitCode, int(kExitNoController));
    EXPECT_EQ(parts.message, "COM98 could not be opened");

    parts = ReadErrorLine("{\"note\":\"the search tries COM1 to COM255\"}");
    EXPECT_TRUE(parts.note);
    EXPECT_EQ(parts.message, "the search tries COM1 to COM255");

    parts = ReadErrorLine("tavro-cli: COM4 could not be opened");
    EXPECT_FALSE(parts.note);
    // A plain line carries no exit code, which is told as -1.
    EXPECT_EQ(parts.exitCode, -1);
    EXPECT_EQ(parts.message, "COM4 could not be opened");
    // A line that only looks like JSON is taken as text.
    EXPECT_EQ(ReadErrorLine("{not json").message, "{not json");
    // Valid JSON with neither an error nor a note is also kept whole as text.
    EXPECT_EQ(ReadErrorLine("{\"other\":1}").message, "{\"other\":1}");
}

TEST(CliWritePreview, EachWriteCarriesTheBytesOfItsFieldOrTheWholeNetworkArea)
{
    // Starts all zero, so a field not set below shows up as zeros in the preview.
    ControllerSettings settings{};
    settings.optionFlags = 0x04; // a bit the program gives no meaning to: written back as read
    settings.reserved70 = 0x70;
    for (int i = 0; i < 10; ++i) settings.reserved83[i] = static_cast<uint8_t>(0x83 + i);
    const uint8_t mac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    settings.SetMacAddress(mac);

    std::vector<SettingChange> changes;
    std::string error;
    ASSERT_EQ(ParseSettingChanges({"system-id", "42", "switch-lock", "on", "channel", "3", "off-delay", "9", "ip",
                                   "10.0.0.20", "mask", "255.255.255.0"},
                                  changes, error),
              0)
        << error;
    const std::vector<PreviewWrite> preview = PreviewWrites(PlanSettingWrites(changes), settings);
    // Five settings give four writes, because ip and mask share the one write of the network area.
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(preview[0].address, 17);
    EXPECT_EQ(preview[0].data, std::vector<uint8_t>{42});
    EXPECT_EQ(PreviewLine(preview[0]), "would write: system id 42 (block address 17): 2A");
    EXPECT_EQ(preview[1].address, 112);
    // The lock sets bit 0x01 and keeps the 0x04 read before: together 0x05.
    EXPECT_EQ(preview[1].data, std::vector<uint8_t>{0x05});
    EXPECT_EQ(preview[2].address, 32 + 3 * 2 + 2);
    EXPECT_EQ(preview[2].data, std::vector<uint8_t>{9});
    // The network settings: one write of the whole area, the rest as read.
    EXPECT_EQ(preview[3].address, 64);
    // 6 bytes of MAC, reserved70 at 64 + 6 = 70, the new IP address, four zeros, the new mask,
    // then the ten of reserved83 from 64 + 19 = 83: 29 in all.
    const std::vector<uint8_t> area = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x70, 10,   0,   0,
                                       20,   0,    0,    0,    0,    255,  255,  255,  0,   0x83,
                                       0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C};
    EXPECT_EQ(preview[3].data, area);
    // rfind from position 0 gives 0 only if the text begins this way; what follows the colon is
    // left open.
    EXPECT_EQ(preview[3].description.rfind("network settings (29 bytes at block address 64):", 0), 0u);
}
