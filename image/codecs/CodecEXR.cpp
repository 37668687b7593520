// OpenEXR: reading through tinyexr (the Debian library, linked), writing with our own
// uncompressed single-part scanline writer.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/ImageEditor.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <tinyexr.h>

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// Unsigned integer and float samples both take 4 bytes; only half takes 2.
uint32_t sampleBytes(int type) { return type == TINYEXR_PIXELTYPE_HALF ? 2 : 4; }

// Which RGBA component a channel name feeds.
uint32_t componentFor(const char* name)
{
    // Only the first letter counts, in either case. Names that start with none of these letters
    // fall to red, so a lone "Y" channel fills component 0.
    switch (name[0]) {
    case 'A': case 'a': return 3;
    case 'B': case 'b': return 2;
    case 'G': case 'g': return 1;
    default: return 0;
    }
}

// Owns what tinyexr allocates and frees it on each return path of the reader. The flags are set by
// the reader, not here, because the library's rules on what may be freed after a failure differ
// for header and image.
struct Loaded {
    EXRHeader header;
    EXRImage image;
    bool headerParsed = false, imageLoaded = false;
    Loaded()
    {
        InitEXRHeader(&header);
        InitEXRImage(&image);
    }
    ~Loaded()
    {
        if (imageLoaded)
            FreeEXRImage(&image);
        if (headerParsed)
            FreeEXRHeader(&header);
    }
};

void logTinyEXR(const char* format, const char* error)
{
    // The format needs exactly one %s. The message belongs to the library's caller, so it is
    // logged first and freed afterwards; a null one is logged as an empty string.
    Log::error(format, error ? error : "");
    if (error)
        FreeEXRErrorMessage(error);
}

// What the chunk check needs from the header.
struct ExrLayout {
    bool tiled = false;
    // Both corners are inclusive, so a width is x1 - x0 + 1 and these defaults describe an empty
    // window.
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    uint32_t compression = 0;
    uint64_t pixelBytes = 0;  // all channels of one pixel
    // Level mode 0 is a single level, 1 a mip chain and 2 a rip map with separate levels per axis.
    // These stay zero for scanline files.
    uint32_t tileW = 0, tileH = 0, levelMode = 0, roundUp = 0;
    size_t headerEnd = 0;     // the chunk offset table starts here
};

// Debian's tinyexr is built with assertions on, and some malformed headers end in
// assert(false), which would take the whole program down with a bad file. The header
// is walked here first (bounded) and files outside what the reader handles are refused:
// a "type" that does not match the tiled flag or is not an image, unknown compression,
// line order or tile modes, odd channel types or sampling, empty or huge windows.
bool headerLooksSound(const std::vector<uint8_t>& data, ExrLayout& layout, const char*& why)
{
    // Set first so that a plain return false below already carries a reason; checks with a more
    // exact one replace it.
    why = "malformed header";
    if (data.size() < 8 || le32(data.data()) != 20000630)
        return false;
    const uint32_t flags = le32(data.data() + 4);
    const bool tiled = (flags & 0x200) != 0, longNames = (flags & 0x400) != 0;
    // The low byte is the format version, which has to be 2. The two bits in 0x1800 mark deep data
    // and multipart files.
    if ((flags & 0xff) != 2 || (flags & 0x1800) != 0) {
        why = "unsupported version flags";
        return false;
    }
    const size_t nameMax = longNames ? 256 : 32;
    size_t at = 8;
    // Leaves the position just past the terminating zero. It fails when the data ends before a
    // zero is found or when the name outgrows the limit.
    auto readString = [&](std::string& out) {
        out.clear();
        while (at < data.size() && data[at] != 0) {
            if (out.size() >= nameMax)
                return false;
            out += (char)data[at++];
        }
        if (at >= data.size())
            return false;
        ++at;
        return true;
    };
    bool sawChannels = false, sawWindow = false, sawTiles = false;
    // Each turn reads one attribute: name, type, 32-bit size, then the value. A zero byte where a
    // name should start ends the header.
    for (;;) {
        if (at >= data.size())
            return false;
        if (data[at] == 0) {
            layout.tiled = tiled;
            layout.headerEnd = at + 1;
            // The tile description has to be present exactly when the file is flagged as tiled.
            // Without it the tile size would stay 0 and chunksLookSound would divide by it.
            return sawChannels && sawWindow && sawTiles == tiled;
        }
        std::string name, type;
        if (!readString(name) || !readString(type) || data.size() - at < 4)
            return false;
        const uint32_t size = le32(data.data() + at);
        at += 4;
        // Compared with what is left rather than by adding to the position, so a huge size cannot
        // wrap. It also keeps the final step over the value inside the data.
        if (size > data.size() - at)
            return false;
        const uint8_t* v = data.data() + at;
        if (name == "type") {
            // The value need not end in a zero, so the search for one is limited to the
            // attribute's size.
            const std::string value((const char*)v, strnlen((const char*)v, size));
            if (value != (tiled ? "tiledimage" : "scanlineimage")) {
                why = "unsupported part type";
                return false;
            }
        } else if (name == "compression") {
            // The accepted values are none, RLE, ZIP by single line, ZIP by 16 lines and PIZ.
            if (size != 1 || v[0] > 4) {
                why = "unsupported compression";
                return false;
            }
            layout.compression = v[0];
        } else if (name == "lineOrder") {
            if (size != 1 || v[0] > 2)
                return false;
        } else if (name == "tiles") {
            if (size != 9 || !tiled)
                return false;
            const uint32_t tx = le32(v), ty = le32(v + 4);
            // The ninth byte packs two settings: the low half is the level mode, the high half the
            // rounding. 0x11 is a mip chain that rounds up, while 0x03 is refused.
            if (tx == 0 || ty == 0 || tx > 65536 || ty > 65536 || (v[8] & 0x0f) > 2 || (v[8] >> 4) > 1) {
                why = "unsupported tile description";
                return false;
            }
            layout.tileW = tx;
            layout.tileH = ty;
            layout.levelMode = v[8] & 0x0f;
            layout.roundUp = v[8] >> 4;
            sawTiles = true;
        } else if (name == "channels") {
            size_t c = 0;
            int count = 0;
            // Restarted here so that a second channel list replaces the first instead of adding to
            // it.
            layout.pixelBytes = 0;
            while (c < size && v[c] != 0) {
                // Each entry is a name with its zero, then 16 bytes: pixel type, four bytes not
                // looked at here, and the two sampling steps. The search stays within this
                // attribute, so a name cannot run on into the next one.
                const void* end = std::memchr(v + c, 0, size - c);
                if (!end)
                    return false;
                c = (size_t)((const uint8_t*)end - v) + 1;
                if (size - c < 16)
                    return false;
                const uint32_t pixelType = le32(v + c), xs = le32(v + c + 8), ys = le32(v + c + 12);
                if (pixelType > 2 || xs != 1 || ys != 1) {
                    why = "unsupported channel layout";
                    return false;
                }
                // Type 1 is half. Three half channels and one float channel make 10 bytes a pixel.
                layout.pixelBytes += pixelType == 1 ? 2 : 4;
                c += 16;
                ++count;
            }
            // With at most 1024 channels of 4 bytes and 2^20 pixels a side, the size of the whole
            // image is at most 2^52 bytes, so the 64-bit products made from this layout cannot
            // overflow.
            if (count == 0 || count > 1024)
                return false;
            sawChannels = true;
        } else if (name == "dataWindow") {
            if (size != 16)
                return false;
            // Corners are signed and may be negative. They are widened to 64 bits because the
            // difference of two extreme 32-bit values would overflow.
            const int64_t x0 = (int32_t)le32(v), y0 = (int32_t)le32(v + 4), x1 = (int32_t)le32(v + 8), y1 = (int32_t)le32(v + 12);
            if (x1 < x0 || y1 < y0 || x1 - x0 >= (1 << 20) || y1 - y0 >= (1 << 20)) {
                why = "invalid data window";
                return false;
            }
            layout.x0 = x0;
            layout.y0 = y0;
            layout.x1 = x1;
            layout.y1 = y1;
            sawWindow = true;
        }
        at += size;
    }
}

// Levels along one axis of a tiled file: 1, or down to one pixel for mip and rip maps.
uint32_t levelCount(const ExrLayout& l, uint64_t size)
{
    if (l.levelMode == 0)
        return 1;
    uint32_t n = 0;
    // The size has to be at least 1, which the window check ensures. For 5 the loop stops at n =
    // 3: rounding up gives four levels (5, 3, 2, 1), rounding down takes one off and gives three
    // (5, 2, 1). For 8 both give four.
    while ((1ull << n) < size)
        ++n;  // ceil(log2(size))
    if (!l.roundUp && (1ull << n) != size)
        --n;  // floor
    return n + 1;
}

uint64_t exrLevelSize(const ExrLayout& l, uint64_t size, uint32_t level)
{
    // Size 5 at level 1 is 3 when rounding up and 2 when rounding down. The floor of 1 matters for
    // mip chains, where the shorter side reaches one pixel before the longer one does.
    const uint64_t s = l.roundUp ? (size + (1ull << level) - 1) >> level : size >> level;
    return std::max<uint64_t>(s, 1);
}

// tinyexr takes the chunk table and each chunk's own header on trust and reads past
// the file for entries that point outside it or claim more pixels than they hold. Each
// chunk is checked here first: inside the file, for a block or tile that exists, with
// no more bytes than its pixels stored raw (exactly that many when uncompressed).
bool chunksLookSound(const std::vector<uint8_t>& data, const ExrLayout& l, const char*& why)
{
    why = "damaged chunk table";
    const uint64_t width = (uint64_t)(l.x1 - l.x0 + 1), height = (uint64_t)(l.y1 - l.y0 + 1);
    const uint64_t size = data.size();
    // Chunk counts, stopped as soon as the table could not fit the file.
    const uint64_t most = size / 8;
    uint64_t chunks = 0;
    uint32_t levelsX = 1, levelsY = 1;
    uint64_t linesPerBlock = 1;
    if (l.tiled) {
        // A mip chain runs until its longer side is one pixel, so both axes share that count. A
        // rip map counts each axis separately.
        levelsX = levelCount(l, l.levelMode == 1 ? std::max(width, height) : width);
        levelsY = l.levelMode == 2 ? levelCount(l, height) : levelsX;
        for (uint32_t ly = 0; ly < levelsY && chunks <= most; ++ly)
            for (uint32_t lx = 0; lx < levelsX && chunks <= most; ++lx) {
                // Mip levels shrink both axes together, so only pairs with equal level numbers
                // exist.
                if (l.levelMode == 1 && lx != ly)
                    continue;
                // Tiles across times tiles down, each rounded up to include partial edge tiles. A
                // 100 x 50 level with 64 x 64 tiles has 2 x 1.
                chunks += (exrLevelSize(l, width, lx) + l.tileW - 1) / l.tileW * ((exrLevelSize(l, height, ly) + l.tileH - 1) / l.tileH);
            }
    } else {
        // Scanline chunks hold 16 lines for ZIP, 32 for PIZ and otherwise one. Fifty lines in ZIP
        // make four chunks, the last with two lines.
        linesPerBlock = l.compression == 3 ? 16 : l.compression == 4 ? 32 : 1;
        chunks = (height + linesPerBlock - 1) / linesPerBlock;
    }
    const uint64_t tableEnd = l.headerEnd + 8 * std::min(chunks, most + 1);
    if (chunks > most || tableEnd > size)
        return false;
    // A tile chunk starts with four coordinates and a size, a scanline chunk with a line number
    // and a size. The size is the last word in both, so it is read at head - 4.
    const uint64_t head = l.tiled ? 20 : 8;
    for (uint64_t i = 0; i < chunks; ++i) {
        const uint8_t* entry = data.data() + l.headerEnd + 8 * i;
        const uint64_t offset = (uint64_t)le32(entry) | (uint64_t)le32(entry + 4) << 32;
        // An offset may not point back into the header or the table. The test against the file
        // size comes before the subtraction, which would otherwise wrap.
        if (offset < tableEnd || offset > size || size - offset < head)
            return false;
        const uint8_t* p = data.data() + offset;
        uint64_t raw = 0;
        if (l.tiled) {
            const int32_t tx = (int32_t)le32(p), ty = (int32_t)le32(p + 4), lx = (int32_t)le32(p + 8), ly = (int32_t)le32(p + 12);
            if (lx < 0 || ly < 0 || (uint32_t)lx >= levelsX || (uint32_t)ly >= levelsY || (l.levelMode == 1 && lx != ly))
                return false;
            const uint64_t w = exrLevelSize(l, width, (uint32_t)lx), h = exrLevelSize(l, height, (uint32_t)ly);
            // The tile's first pixel has to lie inside its level. This also keeps the subtractions
            // below from wrapping.
            if (tx < 0 || ty < 0 || (uint64_t)tx * l.tileW >= w || (uint64_t)ty * l.tileH >= h)
                return false;
            // Edge tiles count only the pixels they cover: with a width of 100 and tiles of 64,
            // the second column holds 36.
            raw = std::min<uint64_t>(l.tileW, w - (uint64_t)tx * l.tileW) * std::min<uint64_t>(l.tileH, h - (uint64_t)ty * l.tileH) *
                  l.pixelBytes;
        } else {
            const int64_t y = (int32_t)le32(p);
            // Line numbers are in window coordinates, not counted from 0, and have to start a
            // block. With y0 = -10 and 16-line blocks the valid ones are -10, 6, 22 and so on.
            if (y < l.y0 || y > l.y1 || (uint64_t)(y - l.y0) % linesPerBlock != 0)
                return false;
            raw = std::min<uint64_t>(linesPerBlock, (uint64_t)(l.y1 - y + 1)) * width * l.pixelBytes;
        }
        const uint64_t stored = le32(p + head - 4);
        if (stored == 0 || stored > raw || (l.compression == 0 && stored != raw) || stored > size - offset - head)
            return false;
    }
    return true;
}

void attribute(std::vector<uint8_t>& out, const char* name, const char* type, const std::vector<uint8_t>& value)
{
    // Writes the same record that headerLooksSound reads. The + 1 copies the terminating zero of
    // each string.
    putBytes(out, name, std::strlen(name) + 1);
    putBytes(out, type, std::strlen(type) + 1);
    put32(out, (uint32_t)value.size());
    putBytes(out, value.data(), value.size());
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamEXR(Stream& stream)
{
    // The order of the steps below matters: our own walk over the header comes first, then the
    // size limits and chunk table that depend on its layout, and only then tinyexr's header parser
    // and decoder. The result is RGBA half or float with the bottom row first.
    if (!stream.valid())
        return nullptr;
    std::vector<uint8_t> data;
    if (!readRest(stream, data)) {
        Log::error("invalid exr file");
        return nullptr;
    }
    EXRVersion version;
    if (data.empty() || ParseEXRVersionFromMemory(&version, data.data(), data.size()) != TINYEXR_SUCCESS) {
        Log::error("invalid exr file");
        return nullptr;
    }
    if (version.multipart) {
        Log::error("multipart EXR files not supported");
        return nullptr;
    }
    const char* refusal = nullptr;
    ExrLayout layout;
    if (!headerLooksSound(data, layout, refusal)) {
        Log::error("error parsing EXR header: %s", refusal);
        return nullptr;
    }
    // The library holds every channel of the whole window at once, whatever few of them
    // are kept; compressed chunks can claim that much from a small file.
    const uint64_t held = (uint64_t)(layout.x1 - layout.x0 + 1) * (uint64_t)(layout.y1 - layout.y0 + 1) * layout.pixelBytes;
    // For 4096 x 4096 pixels with four half channels the library would hold 128 MiB.
    if (held > Image::kMaxReadBytes) {
        Log::error("EXR: image too large or invalid (%llu bytes for all channels)", (unsigned long long)held);
        return nullptr;
    }
    if (!imageFitsMemory(held, availableMemoryBytes(), "EXR"))
        return nullptr;
    if (!chunksLookSound(data, layout, refusal)) {
        Log::error("error reading EXR image: %s", refusal);
        return nullptr;
    }
    Loaded exr;
    const char* error = nullptr;
    // A failed parse can leave fields allocated: the header is freed either way (its
    // fields start null, and freeing skips null ones).
    exr.headerParsed = true;
    if (ParseEXRHeaderFromMemory(&exr.header, &version, data.data(), data.size(), &error) != TINYEXR_SUCCESS) {
        logTinyEXR("error parsing EXR header: %s", error);
        return nullptr;
    }
    if (exr.header.num_channels < 1) {
        Log::error("error parsing EXR header: %s", "no channels");
        return nullptr;
    }
    const int firstType = exr.header.pixel_types[0];
    if (firstType < 0 || firstType > 2) {
        Log::error("unhandled pixel format (%i) found in exr file", firstType);
        return nullptr;
    }
    const int64_t dataWidth = (int64_t)exr.header.data_window.max_x - exr.header.data_window.min_x + 1;
    const int64_t dataHeight = (int64_t)exr.header.data_window.max_y - exr.header.data_window.min_y + 1;
    if (dataWidth < 1 || dataHeight < 1 || dataWidth > 1 << 20 || dataHeight > 1 << 20) {
        Log::error("error parsing EXR header: %s", "invalid data window");
        return nullptr;
    }
    // The first channel decides the format for the whole image. Channels of another type are
    // skipped further down, not converted.
    const uint8_t format = firstType == TINYEXR_PIXELTYPE_FLOAT ? ImageFormat::RGBA_FLOAT32 : ImageFormat::RGBA_FLOAT16;
    // The result has four components whatever the file holds, so it can be larger than the channel
    // data measured above and needs its own check.
    if (!imageDescFits(ImageDesc((uint32_t)dataWidth, (uint32_t)dataHeight, format), "EXR"))
        return nullptr;
    // When tinyexr 1.0.1 fails to decode scanlines it frees the image itself, without
    // clearing the pointers (so it must not be freed again here), and frees only as many
    // channel buffers as the image's channel count, which it sets on success alone. With
    // the count given beforehand it frees every buffer it allocated; tiled decoding and
    // success overwrite it with the same number.
    exr.image.num_channels = exr.header.num_channels;
    if (LoadEXRImageFromMemory(&exr.image, &exr.header, data.data(), data.size(), &error) != TINYEXR_SUCCESS) {
        logTinyEXR("error reading EXR image: %s", error);
        return nullptr;
    }
    exr.imageLoaded = true;
    const uint32_t width = (uint32_t)dataWidth, height = (uint32_t)dataHeight;
    // Both arrays are indexed with this count, the pixel buffers and the header's channel list, so
    // the smaller one is the limit.
    const int channels = std::min(exr.image.num_channels, exr.header.num_channels);

    // Tiled files: level-0 tiles assembled into whole-image channel buffers, clipped to
    // the data window.
    std::vector<std::vector<uint8_t>> assembled;
    // These pointers own nothing: they lead into the assembled buffers or the library's image, and
    // both have to live until the copy at the end.
    std::vector<const uint8_t*> planes((size_t)channels, nullptr);
    if (exr.header.tiled) {
        assembled.resize((size_t)channels);
        const uint32_t tileW = (uint32_t)std::max(exr.header.tile_size_x, 1), tileH = (uint32_t)std::max(exr.header.tile_size_y, 1);
        for (int c = 0; c < channels; ++c) {
            const uint32_t bytes = sampleBytes(exr.header.pixel_types[c]);
            // Zero-filled, so an area that no tile covers reads as 0.
            assembled[c].assign((size_t)width * height * bytes, 0);
            for (int t = 0; t < exr.image.num_tiles; ++t) {
                const EXRTile& tile = exr.image.tiles[t];
                // Tiles of smaller mip or rip levels are left out, as only the full-size image is
                // returned.
                if (tile.level_x != 0 || tile.level_y != 0 || !tile.images || !tile.images[c])
                    continue;
                // Tile offsets count tiles, not pixels.
                const uint64_t x0 = (uint64_t)std::max(tile.offset_x, 0) * tileW, y0 = (uint64_t)std::max(tile.offset_y, 0) * tileH;
                const uint32_t tw = (uint32_t)std::clamp(tile.width, 0, (int)tileW), th = (uint32_t)std::clamp(tile.height, 0, (int)tileH);
                for (uint32_t y = 0; y < th && y0 + y < height; ++y) {
                    // With a width of 100 and tiles of 64, the second tile starts at 64 and copies
                    // at most 36 pixels. A tile that starts past the right edge copies none.
                    const uint32_t w = (uint32_t)std::min<uint64_t>(tw, x0 < width ? width - x0 : 0);
                    std::memcpy(assembled[c].data() + ((y0 + y) * width + x0) * bytes,
                                tile.images[c] + (uint64_t)y * tileW * bytes, (size_t)w * bytes);
                }
            }
            planes[c] = assembled[c].data();
        }
    } else {
        // The scanline buffers are used in place, so their size has to match the window exactly or
        // the copy below would read outside them.
        if (!exr.image.images || exr.image.width != (int)width || exr.image.height != (int)height) {
            Log::error("error reading EXR image: %s", "unexpected image size");
            return nullptr;
        }
        for (int c = 0; c < channels; ++c)
            planes[c] = exr.image.images[c];
    }

    // Cleared, so channels the file lacks (alpha among them) read as 0.
    SmartReference<Image> image = createImageForReader(ImageDesc(width, height, format), "EXR");
    if (!image)
        return nullptr;
    const uint32_t outBytes = format == ImageFormat::RGBA_FLOAT32 ? 4 : 2;
    const int wanted = format == ImageFormat::RGBA_FLOAT32 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
    // Only the first four channels in the library's order are looked at; later ones are dropped.
    for (int c = 0; c < std::min(channels, 4); ++c) {
        if (exr.header.pixel_types[c] != wanted) {
            Log::warning("unexpected channel data type (%i) found in exr channel %i", exr.header.pixel_types[c], c);
            continue;
        }
        if (!planes[c])
            continue;
        const uint32_t component = componentFor(exr.header.channels[c].name);
        // Each plane is spread into every fourth sample. For half data blue starts at byte 4 and
        // moves on by 8 bytes per pixel.
        uint8_t* out = image->getData() + component * outBytes;
        const uint8_t* in = planes[c];
        const uint64_t pixels = (uint64_t)width * height;
        for (uint64_t i = 0; i < pixels; ++i)
            std::memcpy(out + i * 4 * outBytes, in + i * outBytes, outBytes);
    }
    // Line order 0 is increasing y, so the decoded top row comes first and the flip turns the
    // image bottom-up, the row order that writeStreamEXR also assumes.
    if (exr.header.line_order == 0)
        ImageEditor::flipVertical(image);
    return image;
}

bool ImageLoader::writeStreamEXR(Image* image, Stream& stream, bool withAlpha)
{
    // Writes the header, the chunk offset table and then one uncompressed chunk per line. A failed
    // write returns false at once, and what was already written stays in the stream.
    if (!image)
        return false;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::RGBA_FLOAT16 && format != ImageFormat::RGBA_FLOAT32) {
        Log::error("cannot write EXR file; image is of incompatible pixel format");
        return false;
    }
    if (!stream.valid() || !image->getData() || image->getWidth() > 0x7fffffffu || image->getHeight() > 0x7fffffffu)
        return false;
    const bool half = format == ImageFormat::RGBA_FLOAT16;
    const uint32_t sample = half ? 2 : 4;
    const uint32_t width = image->getWidth(), height = image->getHeight();
    const uint32_t channelCount = withAlpha ? 4 : 3;
    // EXR keeps its channel list in alphabetical order, the reverse of the RGBA order in memory;
    // kComponents maps each name back. Without alpha both tables are simply used from the second
    // entry.
    static const char kNames[4] = {'A', 'B', 'G', 'R'};
    static const uint32_t kComponents[4] = {3, 2, 1, 0};
    const int first = withAlpha ? 0 : 1;

    std::vector<uint8_t> header;
    put32(header, 20000630);
    put32(header, 2);
    std::vector<uint8_t> v;
    for (int c = first; c < 4; ++c) {
        put8(v, (uint8_t)kNames[c]);
        put8(v, 0);
        // Pixel type 1 is half and 2 is float. The linear flag and three reserved bytes follow,
        // then a sampling step of 1 for each axis.
        put32(v, half ? 1 : 2);
        put8(v, 1);
        put8(v, 0);
        put8(v, 0);
        put8(v, 0);
        put32(v, 1);
        put32(v, 1);
    }
    put8(v, 0);
    attribute(header, "channels", "chlist", v);
    attribute(header, "compression", "compression", {0});
    v.clear();
    put32(v, 0);
    put32(v, 0);
    // The window's far corner is inclusive, hence the - 1.
    put32(v, width - 1);
    put32(v, height - 1);
    attribute(header, "dataWindow", "box2i", v);
    attribute(header, "displayWindow", "box2i", v);
    attribute(header, "lineOrder", "lineOrder", {0});
    const float one = 1.0f;
    // From here v holds the four bytes of 1.0 and serves both the aspect ratio and the window
    // width, so it must not change between the two.
    v.assign(4, 0);
    std::memcpy(v.data(), &one, 4);
    attribute(header, "pixelAspectRatio", "float", v);
    attribute(header, "screenWindowCenter", "v2f", std::vector<uint8_t>(8, 0));
    attribute(header, "screenWindowWidth", "float", v);
    put8(header, 0);
    const uint64_t lineSize = (uint64_t)width * sample * channelCount;
    // Taken when the header is complete but before the table is added, since the table's own size,
    // 8 bytes per line, is counted in. For 4 x 2 half RGBA pixels a line is 32 bytes and its chunk
    // 40, so the second offset is 40 past the first.
    const uint64_t firstLine = header.size() + (uint64_t)height * 8;
    for (uint32_t y = 0; y < height; ++y)
        put64(header, firstLine + (uint64_t)y * (8 + lineSize));
    if (stream.write(header.data(), (int64_t)header.size()) != (int64_t)header.size())
        return false;

    std::vector<uint8_t> line(8 + lineSize);
    const uint32_t pixelBytes = 4 * sample;
    for (uint32_t y = 0; y < height; ++y) {
        const int32_t lineY = (int32_t)y;
        std::memcpy(line.data(), &lineY, 4);
        const uint32_t size = (uint32_t)lineSize;
        std::memcpy(line.data() + 4, &size, 4);
        const uint8_t* row = image->getData() + (uint64_t)(height - 1 - y) * width * pixelBytes;
        uint8_t* out = line.data() + 8;
        // Samples are grouped by channel within a line: all of A, then all of B, G and R. The
        // output pointer runs on across channels and is not reset.
        for (int c = first; c < 4; ++c)
            for (uint32_t x = 0; x < width; ++x, out += sample)
                std::memcpy(out, row + (uint64_t)x * pixelBytes + kComponents[c] * sample, sample);
        if (stream.write(line.data(), (int64_t)line.size()) != (int64_t)line.size())
            return false;
    }
    return true;
}

}  // namespace qorv
