// SIF image blobs: rows cut into runs of zero words, stored as counts, and runs of
// literal bytes.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// The largest run one 16-bit count holds that is still a whole number of words; longer
// runs are split into several pairs.
constexpr uint32_t kMaxRun = 65532;

// Gives the bytes per pixel and channel count that the header stores, and false for a format that
// cannot be written. Integer and float formats of one size share a pair, for example 4 and 2 for
// both RG16 and RG_FLOAT16, so the header alone does not tell them apart.
bool sifLayout(uint8_t format, uint32_t& bytes, uint32_t& channels)
{
    switch (format) {
    case ImageFormat::R8: bytes = 1, channels = 1; return true;
    case ImageFormat::RG8: bytes = 2, channels = 2; return true;
    case ImageFormat::BGRA8: bytes = 4, channels = 4; return true;
    case ImageFormat::R16: case ImageFormat::R_FLOAT16: bytes = 2, channels = 1; return true;
    case ImageFormat::RG16: case ImageFormat::RG_FLOAT16: bytes = 4, channels = 2; return true;
    case ImageFormat::RGBA16: case ImageFormat::RGBA_FLOAT16: bytes = 8, channels = 4; return true;
    default: return false;
    }
}

bool zeroWord(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0; }

// Appends one row as pairs of counts (zero bytes, literal bytes), each followed by its literals,
// until the counts add up to P. Rows are coded on their own, so no run crosses a row end. The 12
// bytes 0 0 0 0 9 8 7 6 0 0 0 0 become the pair (4, 4), the bytes 9 8 7 6 and the pair (4, 0).
void encodeRow(const uint8_t* row, uint64_t P, std::vector<uint8_t>& out)
{
    uint64_t p = 0;
    while (p < P) {
        uint64_t z = 0;
        // Both runs move in steps of whole words. If no zero word is found here, the next loop or
        // the tail rule takes at least one byte, so each pass makes progress.
        while (z < kMaxRun && p + z + 4 <= P && zeroWord(row + p + z))
            z += 4;
        const uint64_t q = p + z;
        uint64_t n = 0;
        while (n < kMaxRun && q + n + 4 <= P && !zeroWord(row + q + n))
            n += 4;
        // The row's last 1 to 3 bytes are always literal.
        if (P - (q + n) < 4)
            n = P - q;
        // Both counts fit 16 bits: z stops at 65532, and n reaches at most 65532 plus 3 tail
        // bytes, which is 65535.
        put16(out, (uint16_t)z);
        put16(out, (uint16_t)n);
        putBytes(out, row + q, (size_t)n);
        p = q + n;
    }
}

}  // namespace

bool ImageLoader::writeStreamSIF(Image* image, Stream& stream)
{
    if (!stream.valid() || !image)
        return false;
    uint32_t bytes = 0, channels = 0;
    if (!sifLayout(image->getFormat(), bytes, channels)) {
        Log::error("cannot write SIF file, image pixel format is not supported");
        return false;
    }
    if (!image->getData())
        return false;
    std::vector<uint8_t> out;
    putBytes(out, "SIF ", 4);
    // The size counts this field but not the magic: eight 32-bit values and 16 zero bytes make 48,
    // so the rows start at byte 52.
    put32(out, 48);
    put32(out, 0x100F);
    put32(out, image->getHeight());
    put32(out, image->getWidth());
    put32(out, 16);
    put32(out, 0);
    put32(out, bytes);
    put32(out, channels);
    out.resize(out.size() + 16, 0);
    const uint64_t P = (uint64_t)image->getWidth() * bytes;
    for (uint32_t y = 0; y < image->getHeight(); ++y) {
        encodeRow(image->getData() + P * y, P, out);
        // Rows collect until about 1 MiB is waiting, which saves small writes and keeps the buffer
        // near that size plus one coded row.
        if (out.size() >= (1u << 20) || y + 1 == image->getHeight()) {
            if (stream.write(out.data(), (int64_t)out.size()) != (int64_t)out.size())
                return false;
            out.clear();
        }
    }
    // The last row has already emptied the buffer. Only an image of height 0 still has its header
    // waiting here.
    return out.empty() || stream.write(out.data(), (int64_t)out.size()) == (int64_t)out.size();
}

// Returns null for a bad header or a file too small for its size, but damage within the rows is
// only logged and the image is still returned.
SmartReference<Image> ImageLoader::readStreamSIF(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t magic[4];
    if (!readExact(stream, magic, 4) || std::memcmp(magic, "SIF ", 4) != 0) {
        Log::error("invalid sif file");
        return nullptr;
    }
    // Offsets into h count from behind the magic, so each is 4 less than the position in the file.
    uint8_t h[48];
    if (!readExact(stream, h, 48) || le32(h) != 48) {
        Log::error("header size mismatch; invalid sif file");
        return nullptr;
    }
    if (le32(h + 16) != 16) {
        Log::error("pixelformat header size mismatch; invalid sif file");
        return nullptr;
    }
    const uint32_t height = le32(h + 8), width = le32(h + 12), flags = le32(h + 20);
    const int bytes = (int)le32(h + 24), channels = (int)le32(h + 28);
    // COUNT stands for "no match" and remains if flag bit 0 is set or the pair of sizes is not
    // listed.
    uint8_t format = ImageFormat::COUNT;
    if (!(flags & 1)) {
        if (bytes == 4 && channels == 4)
            format = ImageFormat::BGRA8;
        else if (bytes == 2 && channels == 2)
            format = ImageFormat::RG8;
        else if (bytes == 1 && channels == 1)
            format = ImageFormat::R8;
        else if (bytes == 8 && channels == 4)
            format = ImageFormat::RGBA16;
        else if (bytes == 4 && channels == 2)
            format = ImageFormat::RG16;
    }
    if (format == ImageFormat::COUNT) {
        Log::error("Format with %i channels and %i bytes per pixel not handled yet\n", channels, bytes);
        return nullptr;
    }
    // Each 4-byte run gives at most 65535 zero bytes of a row.
    const uint64_t P = (uint64_t)width * (uint32_t)bytes;
    // Checked before the image is created, so a short file cannot ask for a huge one. A row of
    // 65535 bytes needs at least one pair, 4 bytes; one of 65536 needs two, 8 bytes.
    if (!pixelDataFits((uint64_t)height * 4 * ((P + 65534) / 65535), bytesLeft(stream), "SIF file is truncated"))
        return nullptr;
    SmartReference<Image> image = createImageForReader(ImageDesc(width, height, format), "SIF");
    if (!image)
        return nullptr;
    bool ended = false;
    for (uint32_t y = 0; y < height && !ended; ++y) {
        uint8_t* row = image->getData() + P * y;
        uint64_t p = 0;
        while (p < P) {
            uint8_t pair[4];
            if (stream.read(pair, 2) != 2 || stream.read(pair + 2, 2) != 2) {
                // Once the stream is used up every further row would fail the same way:
                // one message, and the rest of the image stays clear.
                Log::error("Error reading row in SIF image");
                ended = true;
                break;
            }
            const uint32_t z = le16(pair), n = le16(pair + 2);
            // Must come before the memset and the read, which rely on both runs ending inside the
            // row. The break gives up this row only, unlike the one above, which also sets ended.
            if (p + z + n > P) {
                Log::error("Trying to read past the line (%i of %i)", (int)(z + n), (int)P);
                break;
            }
            std::memset(row + p, 0, z);
            if (n && stream.read(row + p + z, n) != (int64_t)n) {
                Log::error("Error reading row in SIF image");
                break;
            }
            // A pair of two zero counts leaves p where it is but still uses up 4 bytes, so the
            // loop ends with the stream at the latest.
            p += z + n;
        }
    }
    return image;
}

}  // namespace qorv
