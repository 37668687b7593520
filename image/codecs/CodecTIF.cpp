// TIFF reading through libtiff 4.5. The file is held in memory and handed to libtiff
// through client procedures; every handle gets its own open options (error and warning
// handlers that log, a cap on single allocations), so no process-wide libtiff state is
// changed from the worker threads that load textures.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/ImageEditor.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// 1 GiB, so a damaged size in a file cannot make libtiff ask for more in one allocation.
constexpr tmsize_t kMaxTIFFAllocation = tmsize_t(1) << 30;

// Lets libtiff read from a block of memory as if it were a file. It only points at the bytes, so
// their owner must outlive the TIFF handle.
struct TIFFStream {
    const uint8_t* data;
    uint64_t size;
    uint64_t cursor = 0;

    static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n)
    {
        TIFFStream* s = static_cast<TIFFStream*>(h);
        if (n <= 0)
            return 0;
        // Seek may leave the cursor behind the end; the count is then 0 instead of a wrapped
        // difference.
        const uint64_t count = std::min<uint64_t>((uint64_t)n, s->cursor < s->size ? s->size - s->cursor : 0);
        std::memcpy(buffer, s->data + s->cursor, (size_t)count);
        s->cursor += count;
        return (tmsize_t)count;
    }
    // Nothing can be written, since the bytes are open for reading only.
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
    static toff_t Seek(thandle_t h, toff_t offset, int whence)
    {
        TIFFStream* s = static_cast<TIFFStream*>(h);
        uint64_t base = whence == SEEK_CUR ? s->cursor : whence == SEEK_END ? s->size : 0;
        // The offset is unsigned, so a negative one works by wrapping around: size 100 with
        // SEEK_END and -8 gives 92. The next test refuses a step back beyond the start, which
        // would wrap to a huge position.
        const uint64_t target = base + offset;
        if ((whence == SEEK_CUR || whence == SEEK_END) && (int64_t)offset < 0 && (uint64_t)(-(int64_t)offset) > base)
            return (toff_t)-1;
        s->cursor = target;
        return target;
    }
    // The memory belongs to the caller, so there is nothing to release here or in Unmap.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<TIFFStream*>(h)->size; }
    // Offers the whole block as a mapped file, which lets libtiff take bytes straight from it
    // instead of copying them through Read.
    static int Map(thandle_t h, void** base, toff_t* size)
    {
        TIFFStream* s = static_cast<TIFFStream*>(h);
        *base = const_cast<uint8_t*>(s->data);
        *size = s->size;
        return 1;
    }
    static void Unmap(thandle_t, void*, toff_t) {}
};

// Returning 1 tells libtiff that the message is dealt with, so it does not go on to the
// process-wide handler. onWarning does the same.
int onError(TIFF*, void*, const char* module, const char* format, va_list args)
{
    char message[512];
    // Longer messages are cut to 511 characters and still end in a zero byte.
    std::vsnprintf(message, sizeof(message), format, args);
    Log::error("libtiff [%s]: %s", module ? module : "", message);
    return 1;
}

int onWarning(TIFF*, void*, const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof(message), format, args);
    Log::warning("libtiff [%s]: %s", module ? module : "", message);
    return 1;
}

// Closes the TIFF on each way out of the reader, including the early returns. It must be declared
// after the memory it reads from, so that it is destroyed first.
struct Handle {
    TIFF* tiff = nullptr;
    ~Handle()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

// A 24-bit float (sign, 7-bit exponent biased by 63, 16-bit mantissa) as a 32-bit float.
float widen24(const uint8_t* p)
{
    const uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    const uint32_t sign = v >> 23, exponent = (v >> 16) & 0x7f, mantissa = v & 0xffff;
    // Moves the exponent bias from 63 to 127 by adding 64 and widens the mantissa from 16 to 23
    // bits. 1.0 is 0x3F0000 with exponent 63, which becomes 127 and gives 0x3F800000. An exponent
    // of 0 stays 0, as otherwise zero would turn into a small nonzero number.
    const uint32_t bits = sign << 31 | (exponent ? (exponent + 64) << 23 : 0) | mantissa << 7;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// Takes one of three ways after the size checks. Colour of up to 8 bits goes through libtiff's
// RGBA reader into the image, gray below 8 bits goes through the same reader into a buffer, and
// the rest is decoded as raw samples and then laid out as one or four channels. Each way ends with
// the bottom row first for a file of the usual top-left orientation.
SmartReference<Image> ImageLoader::readStreamTIF(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    std::vector<uint8_t> data;
    if (!readRest(stream, data) || data.empty()) {
        Log::error("libtiff [%s]: %s", "qorv_tiff", "cannot read the file");
        return nullptr;
    }
    // Declared before the handle, as is data, because closing the TIFF may still use them.
    TIFFStream memory{data.data(), data.size()};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFAllocation);
    Handle h;
    h.tiff = TIFFClientOpenExt("qorv_tiff", "r", &memory, TIFFStream::Read, TIFFStream::Write, TIFFStream::Seek,
                               TIFFStream::Close, TIFFStream::Size, TIFFStream::Map, TIFFStream::Unmap, options);
    // libtiff copies the options when it opens the file, so they can be freed at once, whether or
    // not opening worked.
    TIFFOpenOptionsFree(options);
    if (!h.tiff)
        return nullptr;
    TIFF* tif = h.tiff;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, sampleFormat = 1, planar = 1, orientation = 1;
    // A missing size tag has no default and leaves the 0 in place, which the test below refuses.
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (width == 0 || height == 0 || samples == 0) {
        Log::error("libtiff [%s]: %s", "qorv_tiff", "invalid image size");
        return nullptr;
    }
    uint8_t format;
    if (bits <= 8) {
        // Here and below, one sample gives a single channel and any other number gives four.
        format = samples == 1 ? ImageFormat::R8 : ImageFormat::BGRA8;
    } else if (bits == 16) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        if (sampleFormat == 2)
            Log::error("No support for two's complement signed integer tiff file samples, using unsigned integer instead");
        else if (sampleFormat != 1 && sampleFormat != 3)
            Log::warning("Undefined Tiff data format, interpreting as unsigned integer data.");
        if (sampleFormat == 3)
            format = samples == 1 ? ImageFormat::R_FLOAT16 : ImageFormat::RGBA_FLOAT16;
        else
            format = samples == 1 ? ImageFormat::R16 : ImageFormat::RGBA16;
    } else if (bits == 24 || bits == 32) {
        format = samples == 1 ? ImageFormat::R_FLOAT32 : ImageFormat::RGBA_FLOAT32;
    } else {
        Log::error("Tiff files with %u bits per sample are not supported.", (unsigned)bits);
        return nullptr;
    }
    // The file must hold the samples, stored or packed at the best ratio of their
    // compression; schemes without a small bound are left to the memory check.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Each row is rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes.
    const uint64_t storedBytes = ((uint64_t)width * samples * bits + 7) / 8 * height;
    // 0 means that no bound is known and the length test is skipped.
    uint64_t ratio = 0;
    switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;      // 128 bytes for 2
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = 1032; break;     // 258 bytes for 2 bits
    case COMPRESSION_LZW: ratio = 2731; break;         // at most 4096 bytes for a 12-bit code
    default: break;
    }
    // Runs before any pixel memory is taken. An image of 1000 x 1000 pixels with three 8-bit
    // samples has 3000000 bytes, so with deflate the file must hold at least 2907.
    if (!imageDescFits(ImageDesc(width, height, format), "TIFF") ||
        (ratio && !pixelDataFits((storedBytes + ratio - 1) / ratio, data.size(), "TIFF file is truncated")))
        return nullptr;
    SmartReference<Image> image = createImageForReader(ImageDesc(width, height, format), "TIFF");
    if (!image)
        return nullptr;
    if (format == ImageFormat::BGRA8) {
        // libtiff puts the rows in bottom-up order itself, so this way needs no flip. The final 1
        // makes it stop at the first error, and the image is then given up.
        if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(image->getData()), ORIENTATION_BOTLEFT, 1))
            return nullptr;
        // libtiff packs red into the low byte of each word, while the image wants blue first;
        // swapping channels 0 and 2 settles that.
        static const uint32_t kSwap[4] = {2, 1, 0, 3};
        ImageEditor::swizzle(image, kSwap);
        return image;
    }
    // Gray samples below 8 bits (bilevel and 2- or 4-bit gray) are unpacked by libtiff's
    // RGBA reader; the red byte is the gray value.
    if (bits < 8) {
        // The buffer takes 4 bytes per pixel where the R8 image takes 1, so the earlier check of
        // the image size does not cover it.
        if ((uint64_t)width * height * 4 > Image::kMaxReadBytes) {
            Log::error("TIFF: image too large or invalid (%u x %u)", width, height);
            return nullptr;
        }
        std::vector<uint32_t> rgba((size_t)width * height);
        if (!TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_BOTLEFT, 1))
            return nullptr;
        for (size_t i = 0; i < rgba.size(); ++i)
            image->getData()[i] = (uint8_t)TIFFGetR(rgba[i]);
        return image;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // From here on the samples are 8-bit gray or have 16, 24 or 32 bits. Extra samples are decoded
    // too and count towards the buffer, hence the limit.
    if (samples > 16) {
        Log::error("libtiff [%s]: %s", "qorv_tiff", "too many samples per pixel");
        return nullptr;
    }
    // Every sample of the file, decoded: interleaved (planar 1) or plane after plane.
    const uint32_t sampleBytes = bits / 8;
    const uint64_t rawSize = (uint64_t)width * height * samples * sampleBytes;
    if (rawSize > Image::kMaxReadBytes) {
        Log::error("TIFF: image too large or invalid (%u x %u)", width, height);
        return nullptr;
    }
    // Zero-filled, so parts that no strip delivers read as 0.
    std::vector<uint8_t> raw((size_t)rawSize, 0);
    const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const uint64_t planeSize = rawSize / planes;
    if (TIFFIsTiled(tif)) {
        uint32_t tileW = 0, tileH = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH);
        const tmsize_t tileSize = TIFFTileSize(tif);
        if (tileW == 0 || tileH == 0 || tileSize <= 0)
            return nullptr;
        std::vector<uint8_t> tile((size_t)tileSize);
        // With separate planes a tile holds one sample per pixel, otherwise all of them.
        const uint32_t pixelBytes = sampleBytes * (planes == 1 ? samples : 1);
        // The copy below steps through the tile by these sizes, so the tile buffer must be at
        // least that large.
        if ((uint64_t)tileW * tileH * pixelBytes > (uint64_t)tileSize)
            return nullptr;
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t ty = 0; ty < height; ty += tileH)
                for (uint32_t tx = 0; tx < width; tx += tileW) {
                    if (TIFFReadTile(tif, tile.data(), tx, ty, 0, (uint16_t)p) < 0)
                        return nullptr;
                    // Clipped at the right and bottom edges.
                    const uint32_t w = std::min(tileW, width - tx), hh = std::min(tileH, height - ty);
                    uint8_t* plane = raw.data() + planeSize * p;
                    // Rows are tileW pixels apart in the tile but width pixels apart in the plane,
                    // so they are copied one by one. With width 100 and tiles of 64, the second
                    // column starts at 64 and copies 36 pixels.
                    for (uint32_t y = 0; y < hh; ++y)
                        std::memcpy(plane + ((uint64_t)(ty + y) * width + tx) * pixelBytes,
                                    tile.data() + (uint64_t)y * tileW * pixelBytes, (size_t)w * pixelBytes);
                }
    } else {
        // For separate planes this counts the strips of all planes, in plane order. Placing each
        // strip right behind the one before therefore gives the layout that sampleAt expects.
        const uint32_t strips = TIFFNumberOfStrips(tif);
        uint64_t at = 0;
        for (uint32_t s = 0; s < strips && at < rawSize; ++s) {
            // Bounded by what is left of the buffer.
            const tmsize_t got = TIFFReadEncodedStrip(tif, s, raw.data() + at, (tmsize_t)(rawSize - at));
            if (got < 0)
                return nullptr;
            at += (uint64_t)got;
        }
    }
    // 24-bit floats widened to 32 bits, into a buffer sized for the widened samples.
    uint32_t outSample = sampleBytes;
    if (bits == 24) {
        // Three bytes become four, so 12 raw bytes need 16. From here on outSample must be used
        // for offsets in raw, not sampleBytes.
        std::vector<uint8_t> wide((size_t)(rawSize / 3 * 4));
        for (uint64_t i = 0; i < rawSize / 3; ++i) {
            const float f = widen24(raw.data() + 3 * i);
            std::memcpy(wide.data() + 4 * i, &f, 4);
        }
        raw.swap(wide);
        outSample = 4;
    }
    uint8_t* out = image->getData();
    const uint64_t pixels = (uint64_t)width * height;
    // A single channel already has the layout of the image.
    if (samples == 1) {
        std::memcpy(out, raw.data(), (size_t)(pixels * outSample));
    } else {
        // RGBA from 2 (gray, alpha), 3 or more samples; the maximum alpha where the file
        // has none.
        uint8_t maxAlpha[4];
        const float one = 1.0f;
        // 0x3C00 is 1.0 as a 16-bit float; for integer samples the maximum is 0xffff.
        const uint16_t full16 = format == ImageFormat::RGBA_FLOAT16 ? 0x3C00 : 0xffff;
        // outSample is 2 or 4 here, since 8-bit files with several samples have returned earlier.
        if (outSample == 4)
            std::memcpy(maxAlpha, &one, 4);
        else
            std::memcpy(maxAlpha, &full16, 2);
        // Worked out anew because planeSize dates from before the widening of 24-bit samples.
        const uint64_t planeBytes = pixels * outSample;
        // Finds sample s of a pixel in either layout. For 10 pixels of three 16-bit samples,
        // sample 1 of pixel 2 lies at byte (2 * 3 + 1) * 2 = 14 when interleaved and at 20 + 4 =
        // 24 in separate planes.
        auto sampleAt = [&](uint64_t pixel, uint32_t s) -> const uint8_t* {
            if (planes > 1)
                return raw.data() + planeBytes * s + pixel * outSample;
            return raw.data() + (pixel * samples + s) * outSample;
        };
        for (uint64_t i = 0; i < pixels; ++i) {
            uint8_t* o = out + i * 4 * outSample;
            if (samples == 2) {
                // Gray is repeated into red, green and blue.
                for (uint32_t c = 0; c < 3; ++c)
                    std::memcpy(o + c * outSample, sampleAt(i, 0), outSample);
                std::memcpy(o + 3 * outSample, sampleAt(i, 1), outSample);
                continue;
            }
            for (uint32_t c = 0; c < 3; ++c)
                std::memcpy(o + c * outSample, sampleAt(i, c), outSample);
            // The fourth sample is taken as alpha; samples after it are ignored.
            std::memcpy(o + 3 * outSample, samples >= 4 ? sampleAt(i, 3) : maxAlpha, outSample);
        }
    }
    // Needed only for the raw samples, which arrive in file order. Top-left files are flipped to
    // put the bottom row first; other orientations keep the order of the file and are logged.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation == ORIENTATION_TOPLEFT)
        ImageEditor::flipVertical(image);
    else
        Log::warning("Unexpected Tiff orientation, %u", (unsigned)orientation);
    return image;
}

}  // namespace qorv
