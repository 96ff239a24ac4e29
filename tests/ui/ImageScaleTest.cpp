/*
 * Checks area-averaging image scaling on tiny images whose results can be worked out by hand, and
 * its empty result for unusable sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/ImageScale.h"

namespace {
struct ScaleCase {
    const char* what;
    int width, height;
    std::vector<uint32_t> pixels;
    int toWidth, toHeight;
    std::vector<uint32_t> expected;
};

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
} // namespace

TEST(ScaleImageByArea, EachPixelIsTheMeanOfTheAreaItCovers)
{
    // From three pixels to two, each target covers 1.5 source pixels: (255 + 0x60 / 2) / 1.5 = 202
    // = 0xCA, and (0x60 / 2 + 0) / 1.5 = 32 = 0x20. Means round to nearest: two white of four give
    // 127.5, so 0x80. Alpha is averaged like the colours.
    const ScaleCase cases[] = {
        {"the same size is the image itself", 2, 1, {kWhite, kBlack}, 2, 1, {kWhite, kBlack}},
        {"half the size averages each 2 x 2 square",
         4,
         2,
         {kWhite, kBlack, kBlack, kBlack, kWhite, kBlack, kBlack, kBlack},
         2,
         1,
         {0xFF808080, kBlack}},
        {"a flat area stays exactly its colour", 3, 3, std::vector<uint32_t>(9, 0xFF3B7A10), 2, 2,
         std::vector<uint32_t>(4, 0xFF3B7A10)},
        {"two thirds weighs the pixel split between two targets by half",
         3,
         1,
         {kWhite, 0xFF000000 | 0x606060, kBlack},
         2,
         1,
         {0xFF000000 | 0xCACACA, 0xFF000000 | 0x202020}},
        {"twice the size repeats each pixel", 2, 1, {kWhite, kBlack}, 4, 1, {kWhite, kWhite, kBlack, kBlack}},
        {"each channel on its own", 2, 1, {0x00FF0000, 0xFF0000FF}, 1, 1, {0x80800080}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScaleImageByArea(c.pixels, c.width, c.height, c.toWidth, c.toHeight), c.expected);
    }
}

TEST(ScaleImageByArea, SizesThatDoNotMatchGiveNothing)
{
    // In turn: two pixels given for a width of three, a target width of zero, and an empty source.
    EXPECT_TRUE(ScaleImageByArea({kWhite, kBlack}, 3, 1, 1, 1).empty());
    EXPECT_TRUE(ScaleImageByArea({kWhite}, 1, 1, 0, 1).empty());
    EXPECT_TRUE(ScaleImageByArea({}, 0, 0, 1, 1).empty());
}
