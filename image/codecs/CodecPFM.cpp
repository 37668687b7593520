// Portable float maps: "PF" (colour) and "Pf" (gray) files, rows bottom-up.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// Reads one header token up to and including its whitespace character. False at the end
// of the stream or when the token passes 63 characters.
bool readToken(Stream& stream, char (&token)[64])
{
    // Counts stored characters and stops at 63, which leaves the last of the 64 bytes for the
    // terminator.
    size_t n = 0;
    for (;;) {
        char c;
        if (stream.read(&c, 1) != 1)
            return false;
        // Exactly one whitespace character is consumed. After the fourth token the stream
        // therefore stands on the first pixel byte, which may itself have the value of a space or
        // newline and must not be skipped.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            break;
        if (n == 63)
            return false;
        token[n++] = c;
    }
    token[n] = 0;
    return true;
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamPFM(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    // Type, width, height and scale, in file order.
    char tokens[4][64];
    for (auto& token : tokens)
        if (!readToken(stream, token)) {
            Log::error("invalid pfm file");
            return nullptr;
        }
    int width = 0, height = 0;
    float scale = 0.0f;
    if (tokens[0][0] != 'P' || (tokens[0][1] != 'F' && tokens[0][1] != 'f') || std::sscanf(tokens[1], "%i", &width) != 1 ||
        std::sscanf(tokens[2], "%i", &height) != 1 || std::sscanf(tokens[3], "%f", &scale) != 1 || width <= 0 || height <= 0) {
        Log::error("invalid pfm file");
        return nullptr;
    }
    const bool gray = tokens[0][1] == 'f';
    // Gray files also become four-channel images, so a gray image written by writeStreamPFM comes
    // back as RGBA_FLOAT32.
    const ImageDesc desc((uint32_t)width, (uint32_t)height, ImageFormat::RGBA_FLOAT32);
    // The remaining stream length is compared with 4 or 12 bytes a pixel before the image is
    // allocated, so a short file with a large header is refused early.
    if (!imageDescFits(desc, "PFM") ||
        !pixelDataFits((uint64_t)width * (uint64_t)height * (gray ? 4 : 12), bytesLeft(stream), "invalid pfm file (truncated)"))
        return nullptr;
    SmartReference<Image> image = createImageForReader(desc, "PFM");
    if (!image)
        return nullptr;
    const uint64_t pixels = (uint64_t)width * height;
    const uint64_t values = pixels * (gray ? 1 : 3);
    // The file's packed values go straight into the image, which has 16 bytes a pixel and so has
    // room for them; they are spread out in place below.
    float* data = reinterpret_cast<float*>(image->getData());
    if (stream.read(data, (int64_t)(values * 4)) != (int64_t)(values * 4)) {
        Log::error("invalid pfm file (truncated)");
        return nullptr;
    }
    // A positive scale marks big-endian floats, a negative one little-endian. 1.0 stored as 3f 80
    // 00 00 loads as 0x0000803f and is swapped to 0x3f800000. The swap works on integers so that
    // no half-converted value is handled as a float.
    if (scale > 0.0f)
        for (uint64_t i = 0; i < values; ++i) {
            uint32_t u;
            std::memcpy(&u, data + i, 4);
            u = __builtin_bswap32(u);
            std::memcpy(data + i, &u, 4);
        }
    const float s = std::fabs(scale);
    // Last pixel first, because the output is wider than the input. With two colour pixels, the
    // second moves from floats 3-5 to 4-7 before the first fills 0-3; going forwards, the first
    // alpha would overwrite float 3, the second pixel's red.
    for (uint64_t i = pixels; i-- > 0;) {
        float* o = data + 4 * i;
        if (gray) {
            const float v = data[i] * s;
            o[0] = o[1] = o[2] = v;
        } else {
            // All three are read before any is stored: for pixel 1 the source 3-5 overlaps the
            // target 4-6.
            const float r = data[3 * i] * s, g = data[3 * i + 1] * s, b = data[3 * i + 2] * s;
            o[0] = r;
            o[1] = g;
            o[2] = b;
        }
        o[3] = 1.0f;
    }
    return image;
}

bool ImageLoader::writeStreamPFM(Image* image, Stream& stream)
{
    if (!image || !stream.valid())
        return false;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::R_FLOAT32 && format != ImageFormat::RGBA_FLOAT32) {
        Log::error("cannot write PFM file, Image is of incompatible pixel format");
        return false;
    }
    const bool gray = format == ImageFormat::R_FLOAT32;
    // The scale of -1 declares little-endian data, matching the floats written straight from
    // memory. A 2 x 1 colour image gets "PF", "2 1" and "-1.000000", each ended by a newline.
    char header[96];
    const int n = std::snprintf(header, sizeof(header), "%s\n%i %i\n%f\n", gray ? "Pf" : "PF", (int)image->getWidth(),
                                (int)image->getHeight(), -1.0);
    if (stream.write(header, n) != n)
        return false;
    const uint64_t pixels = (uint64_t)image->getWidth() * image->getHeight();
    const float* data = reinterpret_cast<const float*>(image->getData());
    if (gray)
        return stream.write(data, (int64_t)(pixels * 4)) == (int64_t)(pixels * 4);
    // Alpha is dropped through a buffer of 4096 pixels. 5000 pixels go out as 4096 and then 904;
    // the test for the last pixel flushes that remainder.
    std::vector<float> buffer;
    buffer.reserve(3 * 4096);
    for (uint64_t i = 0; i < pixels; ++i) {
        buffer.insert(buffer.end(), data + 4 * i, data + 4 * i + 3);
        if (buffer.size() >= 3 * 4096 || i + 1 == pixels) {
            const int64_t bytes = (int64_t)(buffer.size() * 4);
            if (stream.write(buffer.data(), bytes) != bytes)
                return false;
            buffer.clear();
        }
    }
    return true;
}

}  // namespace qorv
