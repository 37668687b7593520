/*
 * Compares the readout texts with exact expected strings: names made from pointers, the detail and
 * cursor lines, and the values line in each number format. The functions are pure, so the cases
 * need no device and can run in any order.
 */
#include "image/ui/ImageReadouts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qorv {
namespace {

// Names checked against an independent FNV-1 in Python.
TEST(ImageReadoutsTest, SillyNames)
{
    EXPECT_EQ("<null>", SillyName(nullptr));
    // The second pointer has no bits set in its low 32, so it shows that the upper bytes are
    // hashed too; it needs 64-bit pointers.
    const struct {
        uintptr_t pointer;
        const char* name;
    } cases[] = {
        {1, "JetJob-RanKim"},
        {uintptr_t(0x100000000ull), "LawLow-SonNow"},
        {0xdeadbeef, "TipPen-LowLap"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, SillyName(reinterpret_cast<const void*>(c.pointer))) << c.pointer;
    // The set compares text, not addresses, so a repeated word would make it smaller than 256.
    std::set<std::string> words(SillyNameBits, SillyNameBits + 256);
    EXPECT_EQ(256u, words.size());
    EXPECT_STREQ("The", SillyNameBits[0]);
    EXPECT_STREQ("Bye", SillyNameBits[255]);
}

TEST(ImageReadoutsTest, DetailAndCursorLines)
{
    // Fields in order: path, width, height, depth, cube, volume, format, device object. The cube
    // counts six faces: 64 x 64 x 16 bytes x 6 = 0.375, shown as 0.4. The last case is exactly
    // 0.25 and shows as 0.2, because a tie rounds to the even digit.
    const struct {
        ImageReadoutTexture texture;
        const char* expected;  // up to the pointer
    } cases[] = {
        {{"/some/folder/albedo.png", 1024, 1024, 1, false, false, 9, nullptr},
         "albedo.png:  1024 x 1024 | 4 x 8 = 32 bpp | 4.0 MB"},
        // The RGBA8 and float formats print their own channel width.
        {{"", 512, 256, 1, false, false, 6, nullptr}, "512 x 256 | 4 x 8 = 32 bpp | 0.5 MB"},
        {{"", 16384, 16384, 1, false, false, 30, nullptr}, "16384 x 16384 | 4 x 32 = 128 bpp | 4096.0 MB"},
        {{"", 64, 64, 1, true, false, 30, nullptr}, "64 x 64 | 4 x 32 = 128 bpp | 0.4 MB"},
        {{"", 32, 32, 8, false, true, 0, nullptr}, "32 x 32 | 1 x 8 = 8 bpp | 0.0 MB"},
        {{"", 256, 256, 1, false, false, 17, nullptr}, "256 x 256 | 2 x 16 = 32 bpp | 0.2 MB"},
    };
    for (const auto& c : cases) {
        const std::string line = imageDetailLine(c.texture);
        // No case sets a device object, so each line ends in the null name.
        EXPECT_EQ(std::string(c.expected) + "\t\t\t\tPtr: <null>", line);
    }
    EXPECT_EQ("Cursor UV:  0.500, 0.250 (64, 16)", imageCursorLine(0.5f, 0.25f, 128, 64));
    // A pick image of size zero gives pixel (0, 0), while the UV is still printed.
    EXPECT_EQ("Cursor UV:  0.500, 0.250 (0, 0)", imageCursorLine(0.5f, 0.25f, 0, 0));
}

TEST(ImageReadoutsTest, ValueLinesInEveryFormat)
{
    // 0.5 and 0.25 scale to 127.5 and 63.75, so integer and hex show the fraction dropped (127 and
    // 63, 7F and 3F), while the byte format keeps one decimal.
    const float rgba[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    const struct {
        uint8_t displayed;
        int32_t format;
        bool hasPick;
        uint8_t pick;
        const char* expected;
    } cases[] = {
        {6, kImageValueUnsignedByte, true, 6, "Values:  255.0, 127.5, 0.0, 63.8 "},
        {6, kImageValueFloat, true, 6, "Values:  1.000, 0.500, 0.000, 0.250 "},
        {6, kImageValueHex, true, 6, "Values:  FF, 7F, 0, 3F "},
        {6, kImageValueInt, true, 6, "Values:  255, 127, 0, 63 "},
        {0, kImageValueBinary, true, 0, "Values:  11111111 "},
        {3, kImageValueFollowTexture, true, 3, "Values:  255.0, 127.5 "},
        {30, kImageValueFollowTexture, true, 30, "Values:  1.000, 0.500, 0.000, 0.250 "},
        {30, kImageValueInt, true, 30, "Values:  1, 0, 0, 0 "},  // float: no scale
        {6, kImageValueFollowTexture, false, 6, "Values:  "},
        // Integer formats print their values unscaled.
        {28, kImageValueHex, true, 28, "Values:  1, 0, 0, 0 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, imageValuesLine(rgba, c.displayed, c.format, c.hasPick, c.pick))
            << int(c.displayed) << " format " << c.format;
    EXPECT_EQ(kImageValueFloat, getDisplayFormatFromPixelFormat(24));
    EXPECT_EQ(kImageValueUnsignedByte, getDisplayFormatFromPixelFormat(9));
    EXPECT_EQ(kImageValueInt, getDisplayFormatFromPixelFormat(10));
    // 0 and 40 lie on either side of the range that shows integers.
    EXPECT_EQ(kImageValueUnsignedByte, getDisplayFormatFromPixelFormat(0));
    EXPECT_EQ(kImageValueUnsignedByte, getDisplayFormatFromPixelFormat(40));
}

}  // namespace
}  // namespace qorv
