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

uint32_t sampleBytes(int type) { return type == TINYEXR_PIXELTYPE_HALF ? 2 : 4; }

// Which RGBA component a channel name feeds.
uint32_t componentFor(const char* name)
{
    switch (name[0]) {
    case 'A': case 'a': return 3;
    case 'B': case 'b': return 2;
    case 'G': case 'g': return 1;
    default: return 0;
    }
}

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
    Log::error(format, error ? error : "");
    if (error)
        FreeEXRErrorMessage(error);
}

void attribute(std::vector<uint8_t>& out, const char* name, const char* type, const std::vector<uint8_t>& value)
{
    putBytes(out, name, std::strlen(name) + 1);
    putBytes(out, type, std::strlen(type) + 1);
    put32(out, (uint32_t)value.size());
    putBytes(out, value.data(), value.size());
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamEXR(Stream& stream)
{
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
    const uint8_t format = firstType == TINYEXR_PIXELTYPE_FLOAT ? ImageFormat::RGBA_FLOAT32 : ImageFormat::RGBA_FLOAT16;
    if (!imageDescFits(ImageDesc((uint32_t)dataWidth, (uint32_t)dataHeight, format), "EXR"))
        return nullptr;
    // A failed load can leave a few hundred bytes allocated inside tinyexr 1.0.1, but
    // it also frees some buffers without clearing their pointers: freeing the image
    // after a failure would free those twice, so the small leak is the safe choice.
    if (LoadEXRImageFromMemory(&exr.image, &exr.header, data.data(), data.size(), &error) != TINYEXR_SUCCESS) {
        logTinyEXR("error reading EXR image: %s", error);
        return nullptr;
    }
    exr.imageLoaded = true;
    const uint32_t width = (uint32_t)dataWidth, height = (uint32_t)dataHeight;
    const int channels = std::min(exr.image.num_channels, exr.header.num_channels);

    // Tiled files: level-0 tiles assembled into whole-image channel buffers, clipped to
    // the data window.
    std::vector<std::vector<uint8_t>> assembled;
    std::vector<const uint8_t*> planes((size_t)channels, nullptr);
    if (exr.header.tiled) {
        assembled.resize((size_t)channels);
        const uint32_t tileW = (uint32_t)std::max(exr.header.tile_size_x, 1), tileH = (uint32_t)std::max(exr.header.tile_size_y, 1);
        for (int c = 0; c < channels; ++c) {
            const uint32_t bytes = sampleBytes(exr.header.pixel_types[c]);
            assembled[c].assign((size_t)width * height * bytes, 0);
            for (int t = 0; t < exr.image.num_tiles; ++t) {
                const EXRTile& tile = exr.image.tiles[t];
                if (tile.level_x != 0 || tile.level_y != 0 || !tile.images || !tile.images[c])
                    continue;
                const uint64_t x0 = (uint64_t)std::max(tile.offset_x, 0) * tileW, y0 = (uint64_t)std::max(tile.offset_y, 0) * tileH;
                const uint32_t tw = (uint32_t)std::clamp(tile.width, 0, (int)tileW), th = (uint32_t)std::clamp(tile.height, 0, (int)tileH);
                for (uint32_t y = 0; y < th && y0 + y < height; ++y) {
                    const uint32_t w = (uint32_t)std::min<uint64_t>(tw, x0 < width ? width - x0 : 0);
                    std::memcpy(assembled[c].data() + ((y0 + y) * width + x0) * bytes,
                                tile.images[c] + (uint64_t)y * tileW * bytes, (size_t)w * bytes);
                }
            }
            planes[c] = assembled[c].data();
        }
    } else {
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
    for (int c = 0; c < std::min(channels, 4); ++c) {
        if (exr.header.pixel_types[c] != wanted) {
            Log::warning("unexpected channel data type (%i) found in exr channel %i", exr.header.pixel_types[c], c);
            continue;
        }
        if (!planes[c])
            continue;
        const uint32_t component = componentFor(exr.header.channels[c].name);
        uint8_t* out = image->getData() + component * outBytes;
        const uint8_t* in = planes[c];
        const uint64_t pixels = (uint64_t)width * height;
        for (uint64_t i = 0; i < pixels; ++i)
            std::memcpy(out + i * 4 * outBytes, in + i * outBytes, outBytes);
    }
    if (exr.header.line_order == 0)
        ImageEditor::flipVertical(image);
    return image;
}

bool ImageLoader::writeStreamEXR(Image* image, Stream& stream, bool withAlpha)
{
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
    put32(v, width - 1);
    put32(v, height - 1);
    attribute(header, "dataWindow", "box2i", v);
    attribute(header, "displayWindow", "box2i", v);
    attribute(header, "lineOrder", "lineOrder", {0});
    const float one = 1.0f;
    v.assign(4, 0);
    std::memcpy(v.data(), &one, 4);
    attribute(header, "pixelAspectRatio", "float", v);
    attribute(header, "screenWindowCenter", "v2f", std::vector<uint8_t>(8, 0));
    attribute(header, "screenWindowWidth", "float", v);
    put8(header, 0);
    const uint64_t lineSize = (uint64_t)width * sample * channelCount;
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
        for (int c = first; c < 4; ++c)
            for (uint32_t x = 0; x < width; ++x, out += sample)
                std::memcpy(out, row + (uint64_t)x * pixelBytes + kComponents[c] * sample, sample);
        if (stream.write(line.data(), (int64_t)line.size()) != (int64_t)line.size())
            return false;
    }
    return true;
}

}  // namespace qorv
