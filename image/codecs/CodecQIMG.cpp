// QIMG: the program's own lossless container for an image with all of its faces, mip
// levels and depth slices. Rows are cut into chunks of about 524,288 pixels; each chunk
// is split into byte planes, delta-predicted and compressed with zstd at level 1.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// The reader accepts every version above 255, so 256 reads just like 257; only 258 and above
// change how an image is read.
constexpr uint16_t kVersion = 257;
// Written for BC6 and BC7 images whose block rows are top-down; older files of those
// formats hold them bottom-up.
constexpr uint16_t kVersionTopDownBlocks = 258;
// The reader works out the rows per chunk from this constant and the width, not from the header
// field that records them, so changing it would make existing files unreadable.
constexpr uint32_t kChunkPixels = 524288;

// These values are stored in byte 4 of each chunk header, so they are part of the file format and
// must keep their numbers.
enum Predictor : uint8_t { PREDICT_NONE = 0, PREDICT_LEFT = 1, PREDICT_AVERAGE = 2 };

// QIMG code per pixel format; 0 for formats that cannot be written. RG32_UINT and
// RG32_SINT hold two 32-bit channels, which no code describes: they are refused.
const uint16_t formatTable[45] = {
    0x0101, 0x0101, 0x0101, 0x0102, 0x0102, 0x0102, 0,      0,      0,      0x0104,  // 0-9
    0x0201, 0x0201, 0x0201, 0x0201, 0x0202, 0x0202, 0x0202, 0x0202, 0x0204, 0x0204,  // 10-19
    0x0204, 0x0204, 0x0301, 0x0301, 0x0301, 0,      0,      0x0302, 0x0304, 0x0304,  // 20-29
    0x0304, 0,      0,      0,      0,      0,      0,      0,      0x0004, 0x0005,  // 30-39
    0x0006, 0x0007, 0,      0,      0,                                               // 40-44
};

// Several formats share a code and the lowest index wins, so the exact format may not survive a
// round trip: 0x0204 stands at indexes 18 to 21 and reads back as 18. Code 0 marks unwritable
// formats and must not match, hence the extra test; it gives COUNT like an unknown code.
uint8_t formatForCode(uint16_t code)
{
    for (uint8_t f = 0; f < 45; ++f)
        if (formatTable[f] == code && code != 0)
            return f;
    return ImageFormat::COUNT;
}

bool isBlockCode(uint16_t code) { return code >= 0x0004 && code <= 0x0007; }

// Full rows that fit in kChunkPixels, at least one. Block formats round up to a multiple of 4 so
// that no chunk splits a row of blocks: width 1004 gives 522, then 524. The width must not be 0;
// the reader rejects that before it gets here.
uint32_t rowsPerChunk(uint32_t width, bool block)
{
    uint32_t rows = width <= kChunkPixels ? kChunkPixels / width : 1;
    if (block)
        rows = (rows + 3) & ~3u;
    return rows;
}

// Byte planes with the left predictor: plane k holds byte k of every pixel, each stored
// as its difference to the previous byte of the plane.
uint64_t packColorLEFT(uint8_t* dst, const uint8_t* slice, uint32_t width, uint32_t rows, uint32_t firstRow, uint32_t B)
{
    const uint64_t n = (uint64_t)width * rows;
    const uint8_t* src = slice + (uint64_t)firstRow * width * B;
    for (uint32_t k = 0; k < B; ++k) {
        // Starting each plane of each chunk from 0 lets a chunk be decoded without its neighbours.
        // Within the chunk the value runs on across row ends.
        uint8_t previous = 0;
        uint8_t* plane = dst + n * k;
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t v = src[i * B + k];
            // The difference wraps modulo 256, which loses nothing: 5 after 250 is stored as 11,
            // and the reader's 11 + 250 wraps back to 5.
            plane[i] = (uint8_t)(v - previous);
            previous = v;
        }
    }
    return n * B;
}

// Undoes packColorLEFT with a running sum per plane. src holds the planes of this chunk alone,
// while the result goes into the slice at firstRow.
uint64_t unpackColorLEFT(uint8_t* slice, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t firstRow, uint32_t B)
{
    const uint64_t n = (uint64_t)width * rows;
    uint8_t* dst = slice + (uint64_t)firstRow * width * B;
    for (uint32_t k = 0; k < B; ++k) {
        uint8_t previous = 0;
        const uint8_t* plane = src + n * k;
        for (uint64_t i = 0; i < n; ++i) {
            previous = (uint8_t)(plane[i] + previous);
            dst[i * B + k] = previous;
        }
    }
    return n * B;
}

// The average predictor: the prediction is (above + left) >> 1, above being the same
// byte one row up in the slice (possibly in the previous chunk), 0 on the slice's first row.
uint64_t packColorAVG(uint8_t* dst, const uint8_t* slice, uint32_t width, uint32_t rows, uint32_t firstRow, uint32_t B)
{
    const uint64_t n = (uint64_t)width * rows;
    const uint64_t rowBytes = (uint64_t)width * B;
    for (uint32_t k = 0; k < B; ++k) {
        // Reset for each plane and chunk but not for each row, so the first pixel of a later row
        // is predicted from the last pixel of the row before it. The unpacker must do the same.
        uint32_t left = 0;
        uint8_t* plane = dst + n * k;
        for (uint32_t r = 0; r < rows; ++r) {
            // Rows are counted from the top of the slice data, not of the chunk, so the first row
            // of a later chunk still finds the row above it.
            const uint32_t y = firstRow + r;
            const uint8_t* row = slice + y * rowBytes;
            const uint8_t* up = y ? row - rowBytes : nullptr;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t v = row[(uint64_t)x * B + k];
                const uint32_t above = up ? up[(uint64_t)x * B + k] : 0;
                *plane++ = (uint8_t)(v - ((above + left) >> 1));
                left = v;
            }
        }
    }
    return n * B;
}

// Undoes packColorAVG. The row above is read from the slice itself, so the chunks of a slice must
// be decoded in order. With above 100 and left 51 the prediction is 75: a value of 70 is stored as
// 251, and 251 + 75 wraps back to 70.
uint64_t unpackColorAVG(uint8_t* slice, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t firstRow, uint32_t B)
{
    const uint64_t n = (uint64_t)width * rows;
    const uint64_t rowBytes = (uint64_t)width * B;
    for (uint32_t k = 0; k < B; ++k) {
        uint32_t left = 0;
        const uint8_t* plane = src + n * k;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t y = firstRow + r;
            uint8_t* row = slice + y * rowBytes;
            const uint8_t* up = y ? row - rowBytes : nullptr;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t above = up ? up[(uint64_t)x * B + k] : 0;
                const uint8_t v = (uint8_t)(*plane++ + ((above + left) >> 1));
                row[(uint64_t)x * B + k] = v;
                left = v;
            }
        }
    }
    return n * B;
}

// Derived once from the full-size image and used for all of its levels. Writer and reader both get
// it from layoutFor, which keeps their chunk boundaries the same.
struct QimgLayout {
    uint32_t bits;      // bits per pixel
    uint32_t rows;      // rows per chunk
    bool block;
    uint8_t predictor;  // as written
};

QimgLayout layoutFor(uint16_t code, uint8_t format, uint32_t width)
{
    QimgLayout l;
    l.block = isBlockCode(code);
    l.bits = ImageFormat::bitsPerPixel(format);
    l.rows = rowsPerChunk(width, l.block);
    // The high byte of the code picks the predictor: 0x0104 gets the average, 0x0204 and 0x0304
    // the left one. Compressed blocks are stored without prediction.
    l.predictor = l.block ? PREDICT_NONE : (code >> 8) == 1 ? PREDICT_AVERAGE : PREDICT_LEFT;
    return l;
}

// A level's dimensions for chunking (block formats rounded up to whole blocks).
void chunkDims(const Image::MipLevel& level, bool block, uint32_t& w, uint32_t& h)
{
    w = level.width;
    h = level.height;
    if (block) {
        // Small levels of a block image still occupy whole blocks: a 2 x 1 level counts as 4 x 4.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
}

}  // namespace

// Writes the header, then the chunks ordered by face, level, slice and row, the order in which the
// reader expects them. All checks of the image come before the first write, but a stream that
// fails later leaves a partial file behind.
bool ImageLoader::writeStreamQIMG(Image* image, Stream& stream)
{
    if (!image)
        return false;
    const uint8_t format = image->getFormat();
    const uint16_t code = format < 45 ? formatTable[format] : 0;
    if (code == 0) {
        Log::error("unsupported pixel format");
        return false;
    }
    const uint32_t width = image->getWidth(), height = image->getHeight();
    if (isBlockCode(code) && (width % 4 || height % 4)) {
        Log::error("invalid dimensions; compressed formats must have sizes that are even multiples of 4");
        return false;
    }
    if (!image->isAllocated() || !stream.valid())
        return false;
    const QimgLayout l = layoutFor(code, format, width);
    std::vector<uint8_t> header;
    putBytes(header, "QIMG", 4);
    // Only BC6 and BC7 record their row order; a top-down image of another format is still written
    // as version 257.
    const bool topDownBlocks = (format == ImageFormat::BC6 || format == ImageFormat::BC7) && image->isTopDown();
    put16(header, topDownBlocks ? kVersionTopDownBlocks : kVersion);
    put16(header, code);
    put32(header, width);
    put32(header, height);
    put32(header, std::max(image->getDepth(), 1u));
    put16(header, (uint16_t)image->getFaceCount());
    put16(header, (uint16_t)image->getMipCount());
    put32(header, l.rows);
    if (stream.write(header.data(), 28) != 28)
        return false;
    // Size of the largest chunk: a full set of rows at full width. Smaller levels and short last
    // chunks fit in it too, so the buffers are allocated once. For 3000 x 174 pixels of one byte
    // it is 522,000.
    const uint64_t workSize = (uint64_t)width * l.rows * l.bits / 8;
    std::vector<uint8_t> planes(l.predictor ? workSize : 0), packed(workSize);
    const uint32_t B = l.bits / 8;
    for (uint32_t f = 0; f < image->getFaceCount(); ++f)
        for (uint32_t m = 0; m < image->getMipCount(); ++m) {
            const Image::MipLevel& level = image->getLevel(f, m);
            uint32_t W, H;
            chunkDims(level, l.block, W, H);
            const uint64_t rowBytes = (uint64_t)W * l.bits / 8;
            for (uint32_t z = 0; z < level.depth; ++z) {
                const uint8_t* slice = level.data + rowBytes * H * z;
                for (uint32_t y = 0; y < H; y += l.rows) {
                    // The last chunk of a slice may be short: 200 rows at 174 per chunk give
                    // chunks of 174 and 26.
                    const uint32_t L = std::min(l.rows, H - y);
                    const uint8_t* rows = slice + rowBytes * y;
                    const uint64_t bytes = rowBytes * L;
                    const uint8_t* source = rows;
                    // The predictors get the slice and the row number instead of the chunk's
                    // start, because the average needs the row before the chunk.
                    if (l.predictor == PREDICT_AVERAGE)
                        source = planes.data(), packColorAVG(planes.data(), slice, W, L, y, B);
                    else if (l.predictor == PREDICT_LEFT)
                        source = planes.data(), packColorLEFT(planes.data(), slice, W, L, y, B);
                    // The output buffer is no larger than a full raw chunk, below the bound zstd
                    // asks for. Data that does not shrink therefore makes this call fail, and that
                    // failure is the normal way to choose raw storage, not an error to report.
                    const size_t compressed = ZSTD_compress(packed.data(), packed.size(), source, bytes, 1);
                    uint8_t chunk[6];
                    const bool ok = !ZSTD_isError(compressed);
                    const uint32_t stored = ok ? (uint32_t)compressed : (uint32_t)bytes;
                    // Chunk header: 4 bytes of stored size, the predictor, then 1 for compressed
                    // or 0 for raw.
                    std::memcpy(chunk, &stored, 4);
                    chunk[4] = l.predictor;
                    chunk[5] = ok ? 1 : 0;
                    // A raw chunk holds the original pixels, not the predicted planes, although
                    // its header still names the predictor. The reader ignores the predictor of
                    // raw chunks for this reason.
                    if (stream.write(chunk, 6) != 6 ||
                        stream.write(ok ? packed.data() : rows, stored) != (int64_t)stored)
                        return false;
                }
            }
        }
    return true;
}

// Checks the header and the claimed size against the stream, allocates the image, then decodes
// each chunk straight into its level. Any failure gives up the whole image and returns null.
SmartReference<Image> ImageLoader::readStreamQIMG(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t h[28];
    if (!readExact(stream, h, 28) || std::memcmp(h, "QIMG", 4) != 0) {
        Log::error("not a valid QIMG file");
        return nullptr;
    }
    const uint16_t version = le16(h + 4), code = le16(h + 6);
    const uint32_t width = le32(h + 8), height = le32(h + 12), depth = le32(h + 16);
    const uint16_t faces = le16(h + 20), fileMips = le16(h + 22);
    if (version <= 255) {
        Log::error("QIMG file version is too low; file is out of date or corrupt");
        return nullptr;
    }
    const uint8_t format = formatForCode(code);
    if (format == ImageFormat::COUNT) {
        Log::error("invalid pixel format found in QIMG file");
        return nullptr;
    }
    if (isBlockCode(code) && (width % 4 || height % 4)) {
        Log::error("invalid dimensions; compressed formats must have sizes that are even multiples of 4");
        return nullptr;
    }
    ImageDesc desc(width, height, format);
    desc.depth = depth;
    desc.faceCount = faces;
    desc.mipCount = 1;
    // Levels past the full chain cannot be held: they are read past and dropped.
    if (!width || !height || !depth || !faces || !fileMips) {
        Log::error("not a valid QIMG file");
        return nullptr;
    }
    // An 8 x 8 image has 4 levels: a file claiming 6 keeps 4, a file claiming 2 keeps 2.
    const uint32_t keptMips = std::min<uint32_t>(fileMips, desc.fullChainLength());
    // A mip count of 0 asks for the full chain. A file with more than one level but less than the
    // full chain is cut down after creation by allocateChain.
    desc.mipCount = keptMips == 1 ? 1 : 0;
    // Every chunk has at least its 6-byte header in the stream: a header claiming more
    // chunks than the stream can hold is refused before the pixels are allocated.
    {
        const QimgLayout layout = layoutFor(code, format, width);
        const int64_t left = stream.length() - stream.getPosition();
        uint64_t chunks = 0;
        // Stops once the count exceeds what the stream can hold, so a false header cannot keep the
        // loop going or the sum growing. The shift is capped at 31 because shifting a 32-bit value
        // by 32 or more is undefined.
        for (uint32_t m = 0; m < fileMips && chunks * 6 <= (uint64_t)std::max<int64_t>(left, 0); ++m) {
            uint64_t h = std::max(1u, height >> std::min(m, 31u));
            if (layout.block)
                h = (h + 3) & ~3ull;
            const uint64_t d = std::max(1u, depth >> std::min(m, 31u));
            // Rounds up to count the short last chunk: 200 rows at 174 per chunk are 2 chunks.
            chunks += (uint64_t)faces * d * ((h + layout.rows - 1) / layout.rows);
        }
        if (left < 0 || chunks * 6 > (uint64_t)left) {
            Log::error("QIMG file is truncated");
            return nullptr;
        }
        // Compressed chunks give at most 128 KiB for a 4-byte run block: the first level
        // alone bounds what the rest of the stream must hold.
        const uint64_t first = ImageDesc::levelSize(format, width, height, depth) * faces;
        // 32768 is 128 KiB divided by 4 bytes. A 40000 x 40000 image of 4-byte pixels must
        // therefore be backed by at least 195,312 bytes besides its chunk headers.
        if (!imageDescFits(desc, "QIMG") || !pixelDataFits(chunks * 6 + first / 32768, (uint64_t)left, "QIMG file is truncated"))
            return nullptr;
    }
    SmartReference<Image> image = createImageForReader(desc, "QIMG");
    if (!image)
        return nullptr;
    if (keptMips != image->getMipCount())
        image->allocateChain(keptMips);
    const QimgLayout l = layoutFor(code, format, width);
    const uint64_t workSize = (uint64_t)width * l.rows * l.bits / 8;
    // packed can take any stored size that passes the check against workSize below, and planes any
    // chunk once decompressed.
    std::vector<uint8_t> planes(workSize), packed(workSize);
    const uint32_t B = l.bits / 8;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t m = 0; m < fileMips; ++m) {
            // Dimensions of this level even when it is not kept.
            Image::MipLevel scratch;
            // Dropped levels have no memory in the image, so getLevel is not called for them;
            // their sizes are computed only to know how many chunks to step over.
            const bool kept = m < keptMips;
            const Image::MipLevel* level = &scratch;
            if (kept) {
                level = &image->getLevel(f, m);
            } else {
                scratch.width = std::max(1u, width >> std::min(m, 31u));
                scratch.height = std::max(1u, height >> std::min(m, 31u));
                scratch.depth = std::max(1u, depth >> std::min(m, 31u));
            }
            uint32_t W, H;
            chunkDims(*level, l.block, W, H);
            const uint64_t rowBytes = (uint64_t)W * l.bits / 8;
            for (uint32_t z = 0; z < level->depth; ++z) {
                uint8_t* slice = kept ? level->data + rowBytes * H * z : nullptr;
                for (uint32_t y = 0; y < H; y += l.rows) {
                    const uint32_t L = std::min(l.rows, H - y);
                    const uint64_t bytes = rowBytes * L;
                    uint8_t chunk[6];
                    if (!readExact(stream, chunk, 6)) {
                        Log::error("QIMG file is truncated");
                        return nullptr;
                    }
                    const uint32_t stored = le32(chunk);
                    const uint8_t predictor = chunk[4];
                    // Must come before the read into packed, which holds workSize bytes.
                    if (stored > workSize) {
                        Log::error("invalid chunk size; file may be corrupt");
                        return nullptr;
                    }
                    // The payload still has to be skipped, since the next chunk header follows it
                    // directly.
                    if (!kept) {
                        if (!stream.seek(stored)) {
                            Log::error("QIMG file is truncated");
                            return nullptr;
                        }
                        continue;
                    }
                    uint8_t* rows = slice + rowBytes * y;
                    // Raw pixels go directly into the level, so the stored size must match the
                    // chunk's rows exactly.
                    if (chunk[5] != 1) {
                        if (stored != bytes) {
                            Log::error("uncompressed chunk has incorrect size; file may be corrupt");
                            return nullptr;
                        }
                        if (!readExact(stream, rows, (int64_t)bytes)) {
                            Log::error("QIMG file is truncated");
                            return nullptr;
                        }
                        continue;
                    }
                    if (!readExact(stream, packed.data(), stored)) {
                        Log::error("QIMG file is truncated");
                        return nullptr;
                    }
                    // The predictor comes from the chunk, not from the layout, so chunks of one
                    // file may differ. Other values, and all block formats, count as unpredicted
                    // and are decompressed straight into the image.
                    const bool predicted = !l.block && (predictor == PREDICT_LEFT || predictor == PREDICT_AVERAGE);
                    const size_t result = ZSTD_decompress(predicted ? planes.data() : rows, bytes, packed.data(), stored);
                    if (ZSTD_isError(result)) {
                        Log::error("decompression error (%s); file may be corrupt", ZSTD_getErrorName(result));
                        return nullptr;
                    }
                    // zstd cannot write past the given capacity, but a frame may hold less than
                    // the chunk needs, which would leave some of its pixels unset.
                    if (result != bytes) {
                        Log::error("decompression error (%s); file may be corrupt", "short chunk");
                        return nullptr;
                    }
                    if (predictor == PREDICT_LEFT && predicted)
                        unpackColorLEFT(slice, planes.data(), W, L, y, B);
                    else if (predicted)
                        unpackColorAVG(slice, planes.data(), W, L, y, B);
                }
            }
        }
    // Other formats carry no row order in the file, so their images keep the setting they were
    // created with.
    if (format == ImageFormat::BC6 || format == ImageFormat::BC7)
        image->setTopDown(version >= kVersionTopDownBlocks);
    return image;
}

}  // namespace qorv
