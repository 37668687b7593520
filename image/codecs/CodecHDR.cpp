// Radiance RGBE / XYZE (".hdr") reading, flat and run-length coded rows.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qorv {

using namespace codec;

namespace {

// Holds a reference, so the vector has to outlive the cursor. `at` never passes data.size(), which
// keeps the subtraction data.size() - at from wrapping around.
struct Cursor {
    const std::vector<uint8_t>& data;
    size_t at = 0;
    bool end() const { return at >= data.size(); }
};

// Counting '=' as a separator splits "FORMAT=32-bit_rle_xyze" into a key and a value.
bool isSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '='; }

// The next word (at most 255 characters); the separator that ended it is consumed and
// returned through `ended` (0 at the end of the data).
std::string readWord(Cursor& c, uint8_t& ended)
{
    // Skips newlines too, so blank lines vanish and the word is empty only when nothing but
    // separators is left. Characters beyond 255 are consumed but dropped.
    while (!c.end() && isSeparator(c.data[c.at]))
        ++c.at;
    std::string word;
    ended = 0;
    while (!c.end()) {
        const uint8_t b = c.data[c.at++];
        if (isSeparator(b)) {
            ended = b;
            break;
        }
        if (word.size() < 255)
            word += (char)b;
    }
    return word;
}

}  // namespace

// Reads the whole rest of the stream into memory, parses the header words up to both dimensions,
// then unpacks one row at a time into `row` and scales it into a float image. Any failure is
// logged or reported by a helper and returns null.
SmartReference<Image> ImageLoader::readStreamHDR(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    std::vector<uint8_t> data;
    if (!readRest(stream, data)) {
        Log::error("invalid hdr file");
        return nullptr;
    }
    size_t lineEnd = 0;
    // "#?RADIANCE" has 10 characters, so a valid first line has its newline at index 10 at the
    // latest and the search can stop at 11.
    while (lineEnd < data.size() && lineEnd < 11 && data[lineEnd] != '\n')
        ++lineEnd;
    const std::string first(data.begin(), data.begin() + (long)lineEnd);
    if (lineEnd >= data.size() || data[lineEnd] != '\n' || (first != "#?RADIANCE" && first != "#?RGBE")) {
        Log::error("invalid hdr file");
        return nullptr;
    }
    Cursor c{data, lineEnd + 1};
    int width = -1, height = -1;
    double exposure = 1.0;
    bool xyz = false, topDown = false;
    // Pixel data begins right behind the second dimension, so the loop must stop there. readWord
    // has already consumed the newline after it, which leaves the cursor on the first pixel byte.
    while (!(width > 0 && height > 0) && !c.end()) {
        uint8_t ended = 0;
        const std::string word = readWord(c, ended);
        if (word == "FORMAT" || word == "Format") {
            if (readWord(c, ended) == "32-bit_rle_xyze")
                xyz = true;
        } else if (word == "EXPOSURE" || word == "Exposure") {
            // Written as !(exposure > 0.0) so that NaN is turned down along with zero and negative
            // values. The fallback of 1 leaves the pixels unscaled.
            if (std::sscanf(readWord(c, ended).c_str(), "%lf", &exposure) != 1 || !(exposure > 0.0) || !std::isfinite(exposure))
                exposure = 1.0;
        } else if (word == "+X" || word == "-X") {
            if (std::sscanf(readWord(c, ended).c_str(), "%i", &width) != 1)
                width = -1;
        } else if (word == "+Y" || word == "-Y") {
            topDown = word == "-Y";
            if (std::sscanf(readWord(c, ended).c_str(), "%i", &height) != 1)
                height = -1;
        } else if (ended != '\n') {
            // Drops the rest of a line whose first word is unknown. When that word was itself
            // ended by the newline, the cursor is already on the next line, and skipping would
            // swallow it, perhaps with the dimensions.
            while (!c.end() && c.data[c.at++] != '\n') {
            }
        }
    }
    if (width < 1 || height < 1) {
        Log::error("invalid dimensions found in hdr file (%i x %i)", width, height);
        return nullptr;
    }
    // The densest row: its 4-byte mark, then each of the 4 components in runs of up to
    // 127 pixels at 2 bytes a run.
    const uint64_t leastRow = 4 + 8 * (((uint64_t)width + 126) / 127);
    // Has to come before the image is created, so that a tiny file cannot ask for a huge
    // allocation. The product cannot overflow: with both sides at the largest int it is about
    // 2.9e17.
    if (!pixelDataFits(leastRow * (uint64_t)height, data.size() - c.at, "hdr file is truncated"))
        return nullptr;
    SmartReference<Image> image =
        createImageForReader(ImageDesc((uint32_t)width, (uint32_t)height, ImageFormat::RGBA_FLOAT32), "HDR");
    if (!image)
        return nullptr;
    float mantissa[256];
    float exponent[256];
    for (int i = 0; i < 256; ++i) {
        // Byte 255 maps to 1.0 and exponent byte 128 to the plain exposure. With exposure 1, a
        // component of 255 under exponent 129 becomes 2.0.
        mantissa[i] = (float)i / 255.0f;
        exponent[i] = (float)(std::ldexp(1.0, i - 128) * exposure);
    }
    const size_t w = (size_t)width;
    std::vector<uint8_t> row(w * 4);
    for (int y = 0; y < height; ++y) {
        const size_t remaining = data.size() - c.at;
        // A row holds at least one 4-byte pixel, so fewer bytes mean truncation; the check also
        // covers reading the mark below.
        if (remaining < 4) {
            Log::error("hdr file is truncated");
            return nullptr;
        }
        const uint8_t* p = data.data() + c.at;
        // The mark is 2, 2 and the width, high byte first: 02 02 00 fe for 254 pixels. Without a
        // match these four bytes are the first pixel of a flat row, so the cursor moves only
        // inside the branch.
        if (p[0] == 2 && p[1] == 2 && be16(p + 2) == w) {
            c.at += 4;
            // Components are stored one after another: red, green, blue, exponent.
            for (int k = 0; k < 4; ++k) {
                size_t x = 0;
                while (x < w) {
                    if (c.end()) {
                        Log::error("hdr file is truncated");
                        return nullptr;
                    }
                    const uint8_t b = data[c.at++];
                    // Above 128 the byte is a run: ff 40 writes 0x40 to 127 pixels. From 1 to 128
                    // it counts literal bytes, and 0 writes nothing. Neither kind may run past the
                    // row, so a component cannot spill into the next one.
                    if (b > 128) {
                        const size_t n = b - 128;
                        if (x + n > w || c.end()) {
                            Log::error("invalid row size found in hdr file (corrupt or otherwise odd file?)");
                            return nullptr;
                        }
                        const uint8_t v = data[c.at++];
                        for (size_t i = 0; i < n; ++i)
                            row[4 * (x + i) + k] = v;
                        x += n;
                    } else if (b > 0) {
                        if (x + b > w || data.size() - c.at < b) {
                            Log::error("invalid row size found in hdr file (corrupt or otherwise odd file?)");
                            return nullptr;
                        }
                        for (size_t i = 0; i < b; ++i)
                            row[4 * (x + i) + k] = data[c.at++];
                        x += b;
                    }
                }
            }
        } else {
            if (remaining < w * 4) {
                Log::error("hdr file is truncated");
                return nullptr;
            }
            std::memcpy(row.data(), p, w * 4);
            c.at += w * 4;
        }
        // Row 0 of the image is the bottom one, so a file stored from the top down is flipped:
        // with height 4, file row 0 lands in image row 3.
        const uint32_t target = topDown ? (uint32_t)(height - 1 - y) : (uint32_t)y;
        float* out = reinterpret_cast<float*>(image->getData()) + (size_t)target * w * 4;
        for (size_t x = 0; x < w; ++x) {
            const float e = exponent[row[4 * x + 3]];
            out[4 * x] = mantissa[row[4 * x]] * e;
            out[4 * x + 1] = mantissa[row[4 * x + 1]] * e;
            out[4 * x + 2] = mantissa[row[4 * x + 2]] * e;
            out[4 * x + 3] = 1.0f;
        }
    }
    if (xyz) {
        float* p = reinterpret_cast<float*>(image->getData());
        for (size_t i = 0; i < w * (size_t)height; ++i, p += 4) {
            // Copied first because p[0] and p[1] are overwritten while X, Y and Z are still
            // needed. The matrix gives linear RGB; results are not clamped and may be negative,
            // and alpha stays 1.
            const float X = p[0], Y = p[1], Z = p[2];
            p[0] = 3.2409699f * X - 1.5373830f * Y - 0.4986110f * Z;
            p[1] = -0.9692440f * X + 1.8759680f * Y + 0.0415550f * Z;
            p[2] = 0.05563f * X - 0.203977f * Y + 1.056972f * Z;
        }
    }
    return image;
}

}  // namespace qorv
