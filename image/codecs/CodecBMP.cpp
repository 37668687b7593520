// Windows BMP reading: uncompressed 8-bit (palette), 16-, 24- and 32-bit files.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/ImageEditor.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <climits>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {
// Repeats the top three bits below the five, so the range ends are exact: 0 gives 0, 16 gives 132
// and 31 gives 255. The mask lets callers pass a shifted word with higher bits still set.
inline uint8_t bmpExpand5(uint32_t v) { return (uint8_t)((v & 31) << 3 | (v & 31) >> 2); }
}  // namespace

// Validates the headers, then converts one file row at a time to BGRA8. Returns null on failure.
SmartReference<Image> ImageLoader::readStreamBMP(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    // The pixel offset in the header counts from here, so a BMP may start in the middle of a
    // stream.
    const int64_t start = stream.getPosition();
    uint8_t file[18];
    // The 18 bytes end with the info header's own size. Its upper limit keeps the next read inside
    // info; its lower one guarantees that the colour count at info + 32 was read.
    if (!readExact(stream, file, 18) || le16(file) != 0x4D42 || le32(file + 14) > 124 || le32(file + 14) < 36) {
        Log::error("this file does not appear to be a valid BMP file");
        return nullptr;
    }
    const uint32_t offset = le32(file + 10), infoSize = le32(file + 14);
    uint8_t info[124] = {};
    // Reading starts at info + 4 because the size field is already consumed; this keeps offsets
    // equal to those of the header. A shorter header leaves zeros behind it.
    if (!readExact(stream, info + 4, infoSize - 4)) {
        Log::error("this file does not appear to be a valid BMP file");
        return nullptr;
    }
    const int32_t width = (int32_t)le32(info + 4), height = (int32_t)le32(info + 8);
    const uint32_t bits = le16(info + 14), compression = le32(info + 16);
    uint32_t colours = le32(info + 32);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        Log::error("this BMP file is invalid or contains an unsupported bit depth (%i)", (int)bits);
        return nullptr;
    }
    // A zeroed table: indices past the file's colours read black.
    uint8_t palette[256 * 4] = {};
    if (bits == 8) {
        if (colours == 0)
            colours = 256;
        // The count is checked before the read, which would otherwise run past the 256 entries.
        if (colours > 256 || !readExact(stream, palette, (int64_t)colours * 4)) {
            Log::error("invalid BMP color table length");
            return nullptr;
        }
    }
    if (compression != 0) {
        Log::error("compression mode '%i' in this BMP file is not supported", (int)compression);
        return nullptr;
    }
    // INT_MIN has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || height == 0 || height == INT_MIN) {
        Log::error("this file does not appear to be a valid BMP file");
        return nullptr;
    }
    const uint32_t rows = (uint32_t)(height < 0 ? -height : height);
    if (!stream.setPosition(start + offset)) {
        Log::error("this file does not appear to be a valid BMP file");
        return nullptr;
    }
    // File rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 = 3
    // words, or 12 bytes.
    const uint64_t fileRow = (((uint64_t)width * bits + 31) / 32) * 4;
    const ImageDesc desc((uint32_t)width, rows, ImageFormat::BGRA8);
    if (!imageDescFits(desc, "BMP") || !pixelDataFits(fileRow * rows, bytesLeft(stream), "this BMP file is truncated"))
        return nullptr;
    SmartReference<Image> image = createImageForReader(desc, "BMP");
    if (!image)
        return nullptr;
    std::vector<uint8_t> row((size_t)fileRow);
    uint8_t* out = image->getData();
    for (uint32_t y = 0; y < rows; ++y) {
        if (!readExact(stream, row.data(), (int64_t)fileRow)) {
            Log::error("this BMP file is truncated");
            return nullptr;
        }
        uint8_t* o = out + (uint64_t)y * width * 4;
        for (int32_t x = 0; x < width; ++x, o += 4) {
            switch (bits) {
            case 8: {
                // Entries are blue, green, red and a fourth byte that is ignored.
                const uint8_t* entry = palette + 4 * row[x];
                o[0] = entry[0];
                o[1] = entry[1];
                o[2] = entry[2];
                o[3] = 255;
                break;
            }
            case 16: {
                // Blue is in the low five bits and the top bit is alpha: 0xFC00 becomes opaque
                // red.
                const uint32_t v = le16(row.data() + 2 * x);
                o[0] = bmpExpand5(v);
                o[1] = bmpExpand5(v >> 5);
                o[2] = bmpExpand5(v >> 10);
                o[3] = (v & 0x8000) ? 255 : 0;
                break;
            }
            case 24:
                std::memcpy(o, row.data() + 3 * x, 3);
                o[3] = 255;
                break;
            default: std::memcpy(o, row.data() + 4 * x, 4); break;
            }
        }
    }
    // A negative height marks rows stored top-down; positive heights already match the image's
    // bottom-up order.
    if (height < 0)
        ImageEditor::flipVertical(image);
    return image;
}

}  // namespace qorv
