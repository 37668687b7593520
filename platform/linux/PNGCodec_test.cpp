/*
 * Checks the PNG encoder and decoder against each other and against images written straight
 * through libpng. The round-trip tests give a computed byte pattern to encodePNG and expect
 * decodePNG to return the same bytes, size, channels and depth. Palette and 4-bit grey images come
 * from writeRaw, which gathers libpng's output in memory through RawWriter. The other tests
 * shorten, alter or limit an encoded image and check that it is refused or decodes to a consistent
 * size.
 */
#include "platform/linux/PNGCodec.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>

namespace qorv::platform {
namespace {

// Byte i is (i * 37 + 11) mod 256, so the data starts 11, 48, 85. As 37 is odd, no value repeats
// within 256 bytes, and misplaced rows, channels or sample bytes show in a comparison.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height, uint32_t channels, uint32_t depth)
{
    std::vector<uint8_t> pixels((size_t)width * height * channels * (depth / 8));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint8_t)(i * 37 + 11);
    return pixels;
}

TEST(PNGCodec, RoundTripsEveryLayout)
{
    struct Case {
        uint32_t width, height, channels, depth;
    };
    // Channel counts 1 to 4 each occur at both depths, with a single row (7 × 1) and a single
    // column (1 × 5) among the shapes.
    const Case cases[] = {{3, 2, 1, 8}, {5, 3, 2, 8}, {4, 4, 3, 8}, {7, 1, 4, 8},
                          {2, 3, 1, 16}, {3, 3, 2, 16}, {6, 2, 3, 16}, {1, 5, 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " ch" << c.channels << " d" << c.depth);
        const std::vector<uint8_t> pixels = pattern(c.width, c.height, c.channels, c.depth);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodePNG(pixels.data(), c.width, c.height, c.channels, c.depth, png));
        DecodedPNG decoded;
        ASSERT_TRUE(decodePNG(png.data(), png.size(), decoded));
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.channels, c.channels);
        EXPECT_EQ(decoded.bitDepth, c.depth);
        EXPECT_EQ(decoded.pixels, pixels);
    }
}

TEST(PNGCodec, SixteenBitSamplesAreInHostOrder)
{
    // The two bytes differ, so a byte swap made on just one side of the round trip would come back
    // as 0x3412.
    const uint16_t sample = 0x1234;
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePNG(reinterpret_cast<const uint8_t*>(&sample), 1, 1, 1, 16, png));
    DecodedPNG decoded;
    ASSERT_TRUE(decodePNG(png.data(), png.size(), decoded));
    uint16_t back = 0;
    std::memcpy(&back, decoded.pixels.data(), 2);
    EXPECT_EQ(back, 0x1234);
}

// A PNG written directly with libpng, for colour types the encoder does not produce.
struct RawWriter {
    std::vector<uint8_t> bytes;
    static void write(png_structp png, png_bytep data, png_size_t n)
    {
        // The pointer is the one given to png_set_write_fn. libpng hands over its output in
        // consecutive pieces, so appending them keeps the file order.
        auto* self = static_cast<RawWriter*>(png_get_io_ptr(png));
        self->bytes.insert(self->bytes.end(), data, data + n);
    }
    static void flush(png_structp) {}
};

// Rows must already be packed as PNG stores them, and there must be `height` of them: two 4-bit
// pixels share one byte. The result is empty when libpng reports an error.
std::vector<uint8_t> writeRaw(uint32_t width, uint32_t height, int depth, int colorType,
                              const std::vector<std::vector<uint8_t>>& rows, const png_color* palette = nullptr,
                              int paletteSize = 0, const png_byte* alpha = nullptr, int alphaCount = 0)
{
    RawWriter writer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. Both pointers are set before this point and
    // stay unchanged until they are destroyed, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &writer, RawWriter::write, RawWriter::flush);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, paletteSize);
    if (alpha)
        png_set_tRNS(png, info, alpha, alphaCount, nullptr);
    png_write_info(png, info);
    for (const auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writer.bytes;
}

TEST(PNGCodec, PalettesAndLowDepthGreyExpand)
{
    const png_color palette[2] = {{10, 20, 30}, {200, 100, 50}};
    const png_byte alpha[2] = {255, 0};
    const std::vector<uint8_t> indexed =
        writeRaw(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}}, palette, 2, alpha, 2);
    ASSERT_FALSE(indexed.empty());
    DecodedPNG decoded;
    ASSERT_TRUE(decodePNG(indexed.data(), indexed.size(), decoded));
    EXPECT_EQ(decoded.channels, 4u);
    EXPECT_EQ(decoded.bitDepth, 8u);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 50, 0}));

    // Two 4-bit grey pixels: 0xF and 0x0, scaled to 8 bits.
    const std::vector<uint8_t> grey = writeRaw(2, 1, 4, PNG_COLOR_TYPE_GRAY, {{0xF0}});
    // The high half of the byte is the left pixel, and 15 of 15 becomes 255. `decoded` still holds
    // the palette image, so the comparison also shows that old pixels are replaced, not appended
    // to.
    ASSERT_TRUE(decodePNG(grey.data(), grey.size(), decoded));
    EXPECT_EQ(decoded.channels, 1u);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{255, 0}));
}

TEST(PNGCodec, TruncatedAndCorruptedInputsAreRefused)
{
    const std::vector<uint8_t> pixels = pattern(16, 16, 4, 8);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePNG(pixels.data(), 16, 16, 4, 8, png));

    DecodedPNG untouched;
    untouched.width = 99;
    // Runs from empty input to the file without its last byte, so even a cut inside the closing
    // chunk must be refused.
    for (size_t n = 0; n < png.size(); ++n) {
        ASSERT_FALSE(decodePNG(png.data(), n, untouched)) << "prefix " << n;
        ASSERT_EQ(untouched.width, 99u);
    }

    // Flipping any one byte past the signature either fails or still decodes whole;
    // it never reads outside the input or writes outside the image.
    for (size_t i = 8; i < png.size(); ++i) {
        std::vector<uint8_t> bad = png;
        bad[i] ^= 0x5A;
        DecodedPNG decoded;
        // Both outcomes are accepted; a successful decode must still have a pixel buffer that
        // matches its own header fields.
        if (decodePNG(bad.data(), bad.size(), decoded)) {
            EXPECT_EQ(decoded.pixels.size(), (size_t)decoded.width * decoded.height * decoded.channels *
                                                 (decoded.bitDepth / 8));
        }
    }
    EXPECT_FALSE(decodePNG(nullptr, 100, untouched));
}

TEST(PNGCodec, ImagesOverTheLimitAreRefused)
{
    const std::vector<uint8_t> pixels = pattern(64, 64, 4, 8);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePNG(pixels.data(), 64, 64, 4, 8, png));
    DecodedPNG decoded;
    // The image takes 64 × 64 × 4 = 16384 bytes. The limit is inclusive: 16383 refuses it and
    // 16384 lets it through.
    EXPECT_FALSE(decodePNG(png.data(), png.size(), decoded, 64 * 64 * 4 - 1));
    EXPECT_TRUE(decodePNG(png.data(), png.size(), decoded, 64 * 64 * 4));
    EXPECT_FALSE(encodePNG(pixels.data(), 0, 1, 4, 8, png));
    EXPECT_FALSE(encodePNG(pixels.data(), 1, 1, 5, 8, png));
}

}  // namespace
}  // namespace qorv::platform
