// PNG through libpng 1.6. libpng reports errors by longjmp back into the function that
// set the jump buffer, so those functions keep every object with a destructor outside the
// jump's reach (in a caller's frame) and touch no C++ object between setjmp and the
// library calls.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace qorv {

using namespace codec;

namespace {

// Files can claim any size; the image allocation is checked against Image::kMaxReadBytes
// as well.
constexpr uint32_t kMaxPNGSide = 1u << 20;

// libpng takes no return value from this callback, so a short read has to be raised as an error;
// png_error does not return and control lands at the setjmp in readPNG.
void PNGRead(png_structp png, png_bytep data, png_size_t length)
{
    Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
    if (stream->read(data, (int64_t)length) != (int64_t)length)
        png_error(png, "short read");
}

void PNGWrite(png_structp png, png_bytep data, png_size_t length)
{
    Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
    if (stream->write(data, (int64_t)length) != (int64_t)length)
        png_error(png, "short write");
}

void PNGFlush(png_structp) {}
void PNGWarn(png_structp, png_const_charp) {}
// Leaves without printing; the caller logs its own message.
[[noreturn]] void PNGError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Owned by readStreamPNG, one frame above the setjmp, so the destructor runs on success and after
// a jump alike. It also copes with a failed creation: libpng ignores a null png, and info is
// passed only if it exists.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    SmartReference<Image> image;
    ~PngReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Everything that can longjmp; returns false after a libpng error.
bool readPNG(PngReadState& s, Stream& stream)
{
    // Has to precede every libpng call below, since any of them may jump here. What was built up
    // to then stays in s for the caller to release.
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &stream, PNGRead);
    // readStreamPNG has already consumed the 8 signature bytes; without this libpng would look for
    // them again in the header chunk.
    png_set_sig_bytes(s.png, 8);
    png_set_user_limits(s.png, kMaxPNGSide, kMaxPNGSide);
    png_set_chunk_malloc_max(s.png, 64u << 20);
    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    // Gray with a transparency chunk becomes gray and alpha, which one channel cannot
    // hold: such files read as colour with alpha.
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY && !transparency;
    // Chosen from the file's own depth and colour type, before the transformations below. A 4-bit
    // palette file gives BGRA8, 16-bit gray without transparency gives R16.
    uint8_t format;
    if (depth == 16)
        format = gray ? ImageFormat::R16 : ImageFormat::RGBA16;
    else
        format = gray ? ImageFormat::R8 : ImageFormat::BGRA8;
    png_set_interlace_handling(s.png);
    // Turns palettes into RGB, gray below 8 bits into 8, and a transparency chunk into an alpha
    // channel.
    png_set_expand(s.png);
    png_set_expand_gray_1_2_4_to_8(s.png);
    if (!gray) {
        png_set_gray_to_rgb(s.png);
        // Adds opaque alpha only where the expanded pixels have none, so real alpha is kept and
        // each non-gray file ends up with four channels.
        png_set_filler(s.png, depth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
    }
    // PNG stores 16-bit samples high byte first; the image holds them low byte first.
    if (depth == 16)
        png_set_swap(s.png);
    if (format == ImageFormat::BGRA8)
        png_set_bgr(s.png);
    // Applies the transformations requested above to the info struct. It must follow all of them
    // and precede png_get_rowbytes, which would otherwise report the size of the untransformed
    // row.
    png_read_update_info(s.png, s.info);
    s.image = createImageForReader(ImageDesc(width, height, format), "PNG");
    if (!s.image)
        return false;
    const uint64_t rowSize = s.image->getRowSize();
    // libpng writes this many bytes through each row pointer, so any difference from the image's
    // row size would spill into a neighbouring row or leave gaps.
    if (png_get_rowbytes(s.png, s.info) != rowSize)
        return false;
    // PNG rows run from the top, image rows from the bottom: with height 3, file row 0 goes to
    // memory row 2. All pointers are needed at once because an interlaced file visits the rows in
    // several passes.
    s.rows.resize(height);
    for (png_uint_32 r = 0; r < height; ++r)
        s.rows[r] = s.image->getData() + rowSize * (height - 1 - r);
    png_read_image(s.png, s.rows.data());
    return true;
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;
    ~PngWriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The caller must have sized s.row for a full row of input channels. alpha has no effect on gray
// formats. Rows are converted one at a time into s.row, and a failed stream write comes back
// through the jump as false.
bool writePNG(PngWriteState& s, Image* image, Stream& stream, bool best, bool alpha)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    const uint8_t format = image->getFormat();
    const uint32_t width = image->getWidth(), height = image->getHeight();
    const bool wide = format == ImageFormat::R16 || format == ImageFormat::RGBA16;
    const bool gray = format == ImageFormat::R8 || format == ImageFormat::R16;
    const int colorType = gray ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const uint32_t channels = gray ? 1 : alpha ? 4 : 3;
    png_set_write_fn(s.png, &stream, PNGWrite, PNGFlush);
    // best only widens the choice of row filters libpng tries; the compression level is the same
    // either way.
    png_set_filter(s.png, PNG_FILTER_TYPE_BASE,
                   best ? PNG_ALL_FILTERS : (PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP));
    png_set_IHDR(s.png, s.info, width, height, wide ? 16 : 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    const uint32_t sample = wide ? 2 : 1;
    const uint32_t inChannels = gray ? 1 : 4;
    const uint64_t inRow = image->getRowSize();
    // Starts with the last row in memory, the top of the picture.
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = image->getData() + inRow * (height - 1 - r);
        uint8_t* out = s.row.data();
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + (size_t)x * inChannels * sample;
            for (uint32_t c = 0; c < channels; ++c) {
                // BGRA8 stores blue first; PNG wants red first.
                const uint32_t from = (format == ImageFormat::BGRA8 && c < 3) ? 2 - c : c;
                // Swaps to PNG's high byte first: 0x1234 lies in memory as 34 12 and is written as
                // 12 34.
                if (wide) {
                    *out++ = p[from * 2 + 1];
                    *out++ = p[from * 2];
                } else {
                    *out++ = p[from];
                }
            }
        }
        png_write_row(s.png, s.row.data());
    }
    png_write_end(s.png, s.info);
    return true;
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamPNG(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t signature[8];
    // The signature is checked before any libpng struct exists, so a file of another kind gets its
    // own message.
    if (!readExact(stream, signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
        Log::error("invalid PNG file");
        return nullptr;
    }
    PngReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarn);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info || !readPNG(s, stream)) {
        Log::error("error reading PNG file");
        return nullptr;
    }
    return s.image;
}

bool ImageLoader::writeStreamPNG(Image* image, Stream& stream, bool bestCompression)
{
    if (!image || !stream.valid())
        return false;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::R8 && format != ImageFormat::R16 && format != ImageFormat::BGRA8 &&
        format != ImageFormat::RGBA16) {
        Log::error("cannot write PNG file, image is of incompatible pixel format");
        return false;
    }
    if (!image->getData())
        return false;
    // An image whose pixels are all opaque is written without alpha, and the reader fills it in
    // again. The scan stops at the first pixel that is not opaque.
    bool alpha = false;
    const uint64_t pixels = (uint64_t)image->getWidth() * image->getHeight();
    if (format == ImageFormat::BGRA8) {
        const uint8_t* p = image->getData();
        for (uint64_t i = 0; i < pixels && !alpha; ++i)
            alpha = p[4 * i + 3] != 255;
    } else if (format == ImageFormat::RGBA16) {
        const uint8_t* p = image->getData();
        // Four 16-bit channels make 8 bytes a pixel, with alpha in bytes 6 and 7.
        for (uint64_t i = 0; i < pixels && !alpha; ++i)
            alpha = le16(p + 8 * i + 6) != 65535;
    }
    PngWriteState s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarn);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    const bool wide = format == ImageFormat::R16 || format == ImageFormat::RGBA16;
    const bool gray = format == ImageFormat::R8 || format == ImageFormat::R16;
    // Sized here so that writePNG allocates nothing after its setjmp. The size allows for four
    // channels even when alpha is dropped: 3 RGBA16 pixels get 24 bytes, of which RGB output uses
    // 18.
    s.row.resize((size_t)image->getWidth() * (gray ? 1 : 4) * (wide ? 2 : 1));
    if (!s.png || !s.info || !writePNG(s, image, stream, bestCompression, alpha)) {
        Log::error("error writing PNG file");
        return false;
    }
    return true;
}

}  // namespace qorv
