// Truevision TGA: reading of colour, gray and colour-mapped files (raw and run-length
// coded) and writing of R8, BGRA8 and BGR5_A1 images.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/ImageEditor.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// 5:5:5 to 8 bits per channel: each 5-bit value repeated into the low bits.
inline uint8_t tgaExpand5(uint32_t v) { return (uint8_t)((v & 31) << 3 | (v & 31) >> 2); }

// Converts `count` file pixels of `bytes` each into image pixels (1 or 4 bytes).
void convertPixels(const uint8_t* in, uint8_t* out, size_t count, uint32_t bytes)
{
    // The output step depends on the input: 1-byte pixels stay single bytes, while the other sizes
    // become four bytes in the order blue, green, red, alpha.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in + i * bytes;
        switch (bytes) {
        case 1: out[i] = p[0]; break;
        case 2: {
            // Blue sits in the low 5 bits, then green, then red. The top bit is dropped and alpha
            // is set to 255, so 0x7FFF gives 255 in all four bytes.
            const uint32_t v = le16(p);
            uint8_t* o = out + 4 * i;
            o[0] = tgaExpand5(v);
            o[1] = tgaExpand5(v >> 5);
            o[2] = tgaExpand5(v >> 10);
            o[3] = 255;
            break;
        }
        case 3: {
            uint8_t* o = out + 4 * i;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = 255;
            break;
        }
        // Four-byte pixels already have the byte order of the image and keep their alpha.
        default: std::memcpy(out + 4 * i, p, 4); break;
        }
    }
}

}  // namespace

// Reads the header, passes the ID field, loads or skips the colour map, then decodes the pixels to
// R8 or BGRA8. Index lookup and row flip work on the decoded image and so come last. Raw files
// must be complete, while a run-length file that breaks off still returns the pixels decoded so
// far.
SmartReference<Image> ImageLoader::readStreamTGA(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t h[18];
    if (!readExact(stream, h, 18)) {
        Log::error("cannot understand this TGA file");
        return nullptr;
    }
    const uint8_t idLength = h[0], mapType = h[1], type = h[2];
    const uint16_t mapFirst = le16(h + 3), mapLength = le16(h + 5);
    const uint8_t mapEntryBits = h[7];
    const uint16_t width = le16(h + 12), height = le16(h + 14);
    const uint8_t depth = h[16], descriptor = h[17];
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
    const bool mapped = type == 1 || type == 9;
    // For mapped files the limits guard the palette below: at most 256 entries are stored, and
    // indices are single bytes.
    bool ok = type == 2 || type == 10 || type == 3 || type == 11 ||
              (mapped && mapType == 1 && mapLength <= 256 && mapFirst <= 255 && depth == 8 &&
               (mapEntryBits == 8 || mapEntryBits == 24 || mapEntryBits == 32));
    ok = ok && width && height && (depth == 8 || depth == 16 || depth == 24 || depth == 32);
    if (!ok) {
        Log::error("cannot understand this TGA file");
        return nullptr;
    }
    if (idLength && !stream.seek(idLength)) {
        Log::error("cannot understand this TGA file");
        return nullptr;
    }
    // Starts as zeros, so an index beyond the entries in the file gives 0.
    uint8_t palette[256] = {};
    if (mapped) {
        const uint32_t entryBytes = mapEntryBits / 8;
        std::vector<uint8_t> map((size_t)mapLength * entryBytes);
        if (!map.empty() && !readExact(stream, map.data(), (int64_t)map.size())) {
            Log::error("cannot understand this TGA file");
            return nullptr;
        }
        // The first byte of each entry (blue for 24- and 32-bit entries).
        for (uint32_t i = 0; i < mapLength; ++i)
            palette[i] = map[(size_t)i * entryBytes];
    } else if (mapType == 1) {
        // A file that is not colour-mapped may still carry a map, which has to be passed to reach
        // the pixels. Entry sizes round up to whole bytes: 15 bits take 2.
        const int64_t skip = (int64_t)mapLength * ((mapEntryBits + 7) / 8);
        if (skip && !stream.seek(skip)) {
            Log::error("cannot understand this TGA file");
            return nullptr;
        }
    }
    const uint8_t format = depth == 8 ? ImageFormat::R8 : ImageFormat::BGRA8;
    // A run packet gives at most 128 pixels for one byte and one pixel.
    const uint64_t pixelCount = (uint64_t)width * height;
    const bool packed = type == 9 || type == 10 || type == 11;
    // The least number of bytes the pixels can take, checked before the image is created. For 8 x
    // 8 pixels of 32 bits, one run packet covers all 64, so 5 bytes would do; raw data needs 256.
    const uint64_t least = packed ? (pixelCount + 127) / 128 * (1 + depth / 8) : pixelCount * (depth / 8);
    if (!pixelDataFits(least, bytesLeft(stream), "TGA file is truncated"))
        return nullptr;
    SmartReference<Image> image = createImageForReader(ImageDesc(width, height, format), "TGA");
    if (!image)
        return nullptr;
    const uint32_t bytes = depth / 8;
    const uint32_t outBytes = depth == 8 ? 1 : 4;
    const size_t pixels = (size_t)width * height;
    uint8_t* out = image->getData();
    if (type == 1 || type == 2 || type == 3) {
        std::vector<uint8_t> raw(pixels * bytes);
        if (!readExact(stream, raw.data(), (int64_t)raw.size())) {
            Log::error("cannot understand this TGA file");
            return nullptr;
        }
        convertPixels(raw.data(), out, pixels, bytes);
    } else {
        std::vector<uint8_t> data;
        if (!readRest(stream, data)) {
            Log::error("cannot understand this TGA file");
            return nullptr;
        }
        size_t at = 0, filled = 0;
        while (filled < pixels && at < data.size()) {
            const uint8_t packet = data[at++];
            // The low 7 bits hold the count less one, so 0x82 is a run of 3. Clipping to the
            // pixels still missing keeps the last packet inside the image.
            const size_t count = std::min<size_t>((packet & 0x7f) + 1, pixels - filled);
            if (packet & 0x80) {
                // A run needs one whole pixel behind its packet byte; without it decoding stops.
                if (at + bytes > data.size())
                    break;
                for (size_t k = 0; k < count; ++k)
                    convertPixels(data.data() + at, out + (filled + k) * outBytes, 1, bytes);
                at += bytes;
            } else {
                // A raw packet cut short by the end of the data still gives its whole pixels; a
                // partial one is dropped.
                const size_t available = std::min(count, (data.size() - at) / bytes);
                convertPixels(data.data() + at, out + filled * outBytes, available, bytes);
                // Steps over the full packet even if count was clipped. That may pass the end of
                // the data, but then filled has reached pixels and the loop ends.
                at += ((packet & 0x7f) + 1) * (size_t)bytes;
                filled += available;
                if (available < count)
                    break;
                // filled has already grown by available, so the addition below must be skipped.
                continue;
            }
            filled += count;
        }
    }
    // Until here out holds the indices themselves. With mapFirst 1, index 0 gives 0, index 1 gives
    // palette[0] and index 2 gives palette[1].
    if (mapped)
        for (size_t i = 0; i < pixels; ++i)
            out[i] = out[i] < mapFirst ? 0 : palette[out[i] - mapFirst];
    // Bit 0x20 marks files that store the top row first. Images here hold the bottom row first, so
    // only those files are flipped.
    if (descriptor & 0x20)
        ImageEditor::flipVertical(image);
    return image;
}

// Writes the rows in memory order with a descriptor of 0, which readStreamTGA takes without
// flipping. keepAlpha matters only for BGRA8: false drops the fourth byte of each pixel.
bool ImageLoader::writeStreamTGA(Image* image, Stream& stream, bool keepAlpha)
{
    if (!stream.valid() || !image)
        return false;
    const uint8_t format = image->getFormat();
    uint8_t type = 0, depth = 0;
    if (format == ImageFormat::R8) {
        type = 3;
        depth = 8;
    } else if (format == ImageFormat::BGRA8) {
        type = 2;
        depth = keepAlpha ? 32 : 24;
    } else if (format == ImageFormat::BGR5_A1) {
        type = 2;
        depth = 16;
    } else {
        Log::error("cannot write TGA file, image is of incompatible pixel format");
        return false;
    }
    // The header holds 16-bit sizes.
    if (image->getWidth() > 65535 || image->getHeight() > 65535 || !image->getData()) {
        Log::error("cannot write TGA file, image is larger than 65535 pixels");
        return false;
    }
    // Fields left at zero mean no ID field, no colour map and bottom-up rows.
    uint8_t h[18] = {};
    h[2] = type;
    h[12] = image->getWidth() & 0xff;
    h[13] = image->getWidth() >> 8;
    h[14] = image->getHeight() & 0xff;
    h[15] = image->getHeight() >> 8;
    h[16] = depth;
    if (stream.write(h, 18) != 18)
        return false;
    const uint8_t* data = image->getData();
    if (depth != 24)
        return stream.write(data, (int64_t)image->getDataSize()) == (int64_t)image->getDataSize();
    // 12288 is 4096 pixels of 3 bytes. The size must stay a multiple of 3, since the test for a
    // full buffer is an exact match and would otherwise be missed.
    uint8_t buffer[12288];
    const uint64_t pixels = (uint64_t)image->getWidth() * image->getHeight();
    size_t used = 0;
    for (uint64_t i = 0; i < pixels; ++i) {
        std::memcpy(buffer + used, data + 4 * i, 3);
        used += 3;
        if (used == sizeof(buffer)) {
            if (stream.write(buffer, (int64_t)used) != (int64_t)used)
                return false;
            used = 0;
        }
    }
    // Writes the pixels left after the last full buffer; a multiple of 4096 pixels leaves none.
    return used == 0 || stream.write(buffer, (int64_t)used) == (int64_t)used;
}

}  // namespace qorv
