// An image drawn at several sizes, loaded for the size a display scale asks for.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <set>
#include <vector>

#include "base/ScopedGetDC.h"
#include "tests/ui/UiTestIds.h"
#include "ui/Bitmap.h"

namespace {
constexpr BitmapAtSize kImage[] = {{21, IDB_UITEST_IMAGE_21}, {42, IDB_UITEST_IMAGE_42}};
constexpr COLORREF kFace = RGB(52, 165, 53);

// The image's pixels as COLORREF values, rows from the top.
std::vector<COLORREF> PixelsOf(const CBitmap& image, SIZE size)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> bgra(size_t(size.cx) * size_t(size.cy));
    CScopedGetDC screen(nullptr);
    if (GetDIBits(screen, image, 0, UINT(size.cy), bgra.data(), &info, DIB_RGB_COLORS) != size.cy) return {};
    std::vector<COLORREF> pixels;
    for (DWORD p : bgra) pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return pixels;
}
} // namespace

TEST(Bitmap, LoadForSizeTakesTheImageDrawnAtTheSizeOrScalesTheNearestByArea)
{
    struct Case {
        const char* what;
        int size;
        size_t maxColours; // the drawn image has 7; scaling by area blends them at the edges
    } const cases[] = {
        {"drawn at 21", 21, 7},         {"drawn at 42", 42, 7},         {"26 from the 42 one", 26, 64},
        {"63 from the 42 one", 63, 64}, {"12 from the 21 one", 12, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBitmap image;
        ASSERT_TRUE(image.LoadForSize(GetModuleHandleW(nullptr), kImage, std::size(kImage), c.size));
        SIZE size{};
        ASSERT_TRUE(image.GetSize(size));
        EXPECT_EQ(size.cx, c.size);
        EXPECT_EQ(size.cy, c.size);
        const std::vector<COLORREF> pixels = PixelsOf(image, size);
        ASSERT_EQ(pixels.size(), size_t(c.size) * size_t(c.size));
        // The lamp's flat face keeps exactly its colour in the middle.
        EXPECT_EQ(pixels[size_t(c.size / 2) * size_t(c.size) + size_t(c.size / 2)], kFace);
        EXPECT_LE(std::set<COLORREF>(pixels.begin(), pixels.end()).size(), c.maxColours);
    }
}

TEST(Bitmap, LoadForSizeWithoutImagesOrSizeLoadsNothing)
{
    CBitmap image;
    EXPECT_FALSE(image.LoadForSize(GetModuleHandleW(nullptr), kImage, 0, 21));
    EXPECT_FALSE(image.LoadForSize(GetModuleHandleW(nullptr), kImage, std::size(kImage), 0));
    const BitmapAtSize missing[] = {{21, 12345}};
    EXPECT_FALSE(image.LoadForSize(GetModuleHandleW(nullptr), missing, 1, 30));
    EXPECT_EQ(image.Get(), nullptr);
}
