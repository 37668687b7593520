/*
 * Converts between PNG data in memory and tightly packed rows of 8- or 16-bit samples with one to
 * four channels, using libpng. The public functions check their arguments, keep the working state
 * on the heap and pass it to decodeInto or encodeInto, which create and destroy the libpng
 * structs. The read and write callbacks reach that same state through libpng's io pointer. An
 * error inside libpng jumps back to the setjmp of the running function, which frees the structs
 * and returns false; the caller's output is assigned only after success.
 */
#include "platform/linux/PNGCodec.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace qorv::platform {

namespace {

// libpng reports errors by longjmp. Everything that changes after setjmp lives in one
// heap object the jump leaves alone, so nothing on the stack becomes indeterminate.
struct ReadState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    std::vector<uint8_t> pixels;
    // Points into pixels, so pixels must not be resized once these are set.
    std::vector<png_bytep> rows;
    uint32_t width = 0, height = 0, channels = 0, bitDepth = 0;
};

struct WriteState {
    std::vector<uint8_t> bytes;
    std::vector<png_const_bytep> rows;
};

// libpng does not allow an error handler to return, so this jumps and drops the message.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep destination, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // Offset never passes size, so the subtraction cannot wrap as offset + length could. With size
    // 100 and offset 90, 10 bytes are copied but a request for 11 fails.
    if (length > state->size - state->offset)
        png_error(png, "truncated");
    std::memcpy(destination, state->data + state->offset, length);
    state->offset += length;
}

void writeToMemory(png_structp png, png_bytep source, png_size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->bytes.insert(state->bytes.end(), source, source + length);
}

void noFlush(png_structp) {}

bool decodeInto(ReadState* state, uint64_t maxBytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The limits must be set before png_read_info, which checks the header's dimensions against
    // them.
    png_set_user_limits(png, kMaxPNGDimension, kMaxPNGDimension);
    png_set_read_fn(png, state, readFromMemory);
    png_read_info(png, info);

    const png_byte colorType = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    // These transforms bring the file's formats down to 8 or 16 bits per sample: a palette image
    // with a tRNS chunk comes out as 8-bit RGBA, four channels.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // PNG stores 16-bit samples high byte first; the swap puts the low byte first in memory.
    if (depth == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    // Applies the transforms to info, so the getters below describe the output rows and not the
    // stored ones. It has to follow every png_set call above.
    png_read_update_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    state->channels = png_get_channels(png, info);
    state->bitDepth = png_get_bit_depth(png, info);
    const uint64_t rowBytes = png_get_rowbytes(png, info);
    // Checked before anything is allocated. An 8-bit RGBA image of 100 x 50 has 400 bytes per row
    // and needs maxBytes of at least 20000.
    if (state->width == 0 || state->height == 0 || state->channels < 1 || state->channels > 4 ||
        (state->bitDepth != 8 && state->bitDepth != 16) ||
        rowBytes != (uint64_t)state->width * state->channels * (state->bitDepth / 8) ||
        rowBytes * state->height > maxBytes)
        png_error(png, "unsupported layout");

    state->pixels.resize(rowBytes * state->height);
    state->rows.resize(state->height);
    for (uint32_t y = 0; y < state->height; ++y)
        state->rows[y] = state->pixels.data() + rowBytes * y;
    png_read_image(png, state->rows.data());
    // Reads on to the end chunk, so data cut off after the last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool encodeInto(WriteState* state, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels,
                uint32_t bitDepth)
{
    // Indexed by channel count; encodePNG has already refused 0 and anything above 4.
    static const int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, state, writeToMemory, noFlush);
    png_set_IHDR(png, info, width, height, (int)bitDepth, kColorTypes[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The swap applies to the row data, so it is set after the header is written and before the
    // first row.
    if (bitDepth == 16)
        png_set_swap(png);
    const uint64_t rowBytes = (uint64_t)width * channels * (bitDepth / 8);
    state->rows.resize(height);
    // Rows point straight into the caller's pixels, without padding: 100 pixels of 16-bit RGB step
    // 600 bytes.
    for (uint32_t y = 0; y < height; ++y)
        state->rows[y] = pixels + rowBytes * y;
    png_write_image(png, const_cast<png_bytepp>(state->rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool decodePNG(const void* data, size_t size, DecodedPNG& out, uint64_t maxBytes)
{
    // The size test comes first because the signature check reads 8 bytes.
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return false;
    auto state = std::make_unique<ReadState>();
    state->data = static_cast<const uint8_t*>(data);
    state->size = size;
    if (!decodeInto(state.get(), maxBytes))
        return false;
    out.width = state->width;
    out.height = state->height;
    out.channels = state->channels;
    out.bitDepth = state->bitDepth;
    out.pixels = std::move(state->pixels);
    return true;
}

bool encodePNG(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t bitDepth,
               std::vector<uint8_t>& out)
{
    // The buffer's length is not passed in, so the caller must supply width * channels * (bitDepth
    // / 8) * height bytes.
    if (!pixels || width == 0 || height == 0 || width > kMaxPNGDimension || height > kMaxPNGDimension ||
        channels < 1 || channels > 4 || (bitDepth != 8 && bitDepth != 16))
        return false;
    auto state = std::make_unique<WriteState>();
    if (!encodeInto(state.get(), pixels, width, height, channels, bitDepth))
        return false;
    out = std::move(state->bytes);
    return true;
}

}  // namespace qorv::platform
