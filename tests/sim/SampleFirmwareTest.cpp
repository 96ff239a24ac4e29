// The sample image in firmware/ has the firmware file layout and names the simulator's model.
#include "sim/ControllerModel.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// An empty result stands for every failure: variable not set, path too long for the buffer, or
// file not found. The tests then skip instead of failing.
std::vector<uint8_t> ReadSample()
{
    char root[1024];
    DWORD n = GetEnvironmentVariableA("TAVRO_SOURCE_DIR", root, sizeof root);
    // When the buffer is too small the call returns the size it needs, so a result of 1024 or more
    // means that root holds no usable path.
    if (n == 0 || n >= sizeof root) return {};
    // The source folder is a Unix path; under Wine it is reached through drive Z:.
    std::string path = std::string("Z:") + root + "/firmware/SAMPLE-for-simulator-SIM-8CH-FODN.bin";
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(SampleFirmware, BlocksTileTheFileAndTheTrailerIsTheDefaultModelCode)
{
    std::vector<uint8_t> image = ReadSample();
    if (image.empty()) GTEST_SKIP() << "TAVRO_SOURCE_DIR is not set or the sample is missing";
    ASSERT_GE(image.size(), 1025u);
    EXPECT_EQ(image.back(), CControllerModel::kDefaultModelCode);
    size_t length = image.size() - 1, offset = 0, blocks = 0;
    while (offset < length) {
        // The prefix does not count its own two bytes: 01 00 moves on by 256 + 2 = 258. Reading
        // offset + 1 stays inside the image because the trailer byte follows the last block.
        offset += (size_t(image[offset]) << 8 | image[offset + 1]) + 2;
        ++blocks;
    }
    // A last block that claimed too much would carry offset past length and fail here.
    EXPECT_EQ(offset, length);
    EXPECT_EQ(blocks, 17u);
}

TEST(SampleFirmware, SimulatorAcceptsEveryBlockByteExact)
{
    std::vector<uint8_t> image = ReadSample();
    if (image.empty()) GTEST_SKIP() << "TAVRO_SOURCE_DIR is not set or the sample is missing";
    CControllerModel m;
    ASSERT_EQ(m.Receive({0xFE, 0xC0, 0x40, 0xFD}, 0).size(), 1u);
    size_t length = image.size() - 1;
    std::vector<std::vector<uint8_t>> sent;
    for (size_t offset = 0; offset < length;) {
        size_t n = (size_t(image[offset]) << 8 | image[offset + 1]) + 2;
        sent.emplace_back(image.begin() + offset, image.begin() + offset + n);
        // The file offset doubles as a rising time stamp. The trailer is not sent, as length
        // leaves it out.
        auto out = m.Receive(sent.back(), double(offset));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].bytes[0], 0x11);
        offset += n;
    }
    EXPECT_EQ(m.AcceptedBootBlocks(), sent);
}
