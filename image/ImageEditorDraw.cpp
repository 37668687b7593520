// Dilation of covered texels into empty ones, cube maps from panoramas and crosses,
// lines and blits.

#include "image/ImageEditor.h"
#include "image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Coverage is judged by alpha alone; a format outside these three counts as uncovered.
bool covered(uint8_t format, const uint8_t* pixel)
{
    switch (format) {
    case ImageFormat::RGBA_FLOAT32: {
        float a;
        std::memcpy(&a, pixel + 12, 4);
        return a > 0.0f;
    }
    case ImageFormat::RGBA16: return pixel[6] != 0 || pixel[7] != 0;
    case ImageFormat::BGRA8: return pixel[3] != 0;
    default: return false;
    }
}

inline uint32_t distanceOf(int dx, int dy) { return (uint32_t)(std::abs((int16_t)dx) + std::abs((int16_t)dy)); }

}  // namespace

// Gives uncovered texels the offset to a near covered one by handing offsets from neighbour to
// neighbour in two scans. The caller owns the returned array of w x h entries in row order and
// frees it with delete[]; null means no pixel data or an unsupported format.
ImageEditor::DilationOffset* ImageEditor::createDilationTable(Image* image)
{
    if (!image || !image->getLevelCount() || !image->getData())
        return nullptr;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::RGBA_FLOAT32 && format != ImageFormat::RGBA16 && format != ImageFormat::BGRA8)
        return nullptr;
    const uint32_t w = image->getWidth(), h = image->getHeight(), size = image->getPixelSize();
    DilationOffset* table = new DilationOffset[(size_t)w * h];
    const uint8_t* data = image->getData();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            DilationOffset& e = table[(size_t)y * w + x];
            if (covered(format, data + ((size_t)y * w + x) * size))
                continue;
            // Larger than the sum of two 16-bit magnitudes, so on the top row, which has no entry
            // above, the left candidate is accepted.
            uint32_t d = 0xFFFFFFF;
            if (y > 0) {
                const DilationOffset& up = table[(size_t)(y - 1) * w + x];
                e.dx = up.dx;
                // The entry above points from row y - 1, so seen from row y its target lies one
                // row further back: (0, 0) there becomes (0, -1) here.
                e.dy = (int16_t)(up.dy - 1);
                d = distanceOf(e.dx, e.dy);
            }
            if (x > 0) {
                const DilationOffset& left = table[(size_t)y * w + x - 1];
                const int16_t cx = (int16_t)(left.dx - 1), cy = left.dy;
                const uint32_t cd = distanceOf(cx, cy);
                if (cd <= d) {
                    e.dx = cx;
                    e.dy = cy;
                }
            }
        }
    // The first scan carries offsets from above and from the left. Walking backwards finishes the
    // entries below and to the right before they are read, so targets on those sides can replace
    // farther ones.
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = w; x-- > 0;) {
            DilationOffset& e = table[(size_t)y * w + x];
            if (e.dx == 0 && e.dy == 0)
                continue;
            uint32_t d = distanceOf(e.dx, e.dy);
            if (y + 1 < h) {
                const DilationOffset& down = table[(size_t)(y + 1) * w + x];
                const int16_t cx = down.dx, cy = (int16_t)(down.dy + 1);
                const uint32_t cd = distanceOf(cx, cy);
                if (cd <= d) {
                    e.dx = cx;
                    e.dy = cy;
                    d = cd;
                }
            }
            if (x + 1 < w) {
                const DilationOffset& right = table[(size_t)y * w + x + 1];
                const int16_t cx = (int16_t)(right.dx + 1), cy = right.dy;
                if (distanceOf(cx, cy) <= d) {
                    e.dx = cx;
                    e.dy = cy;
                }
            }
        }
    return table;
}

bool ImageEditor::applyDilationTable(Image* image, const DilationOffset* table, int maxDistance, bool opaque)
{
    // Nothing is asked for, so this succeeds before the pointers are looked at.
    if (maxDistance <= 0)
        return true;
    if (!table || !image || !image->getData())
        return false;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::RGBA_FLOAT32 && format != ImageFormat::RGBA16 && format != ImageFormat::BGRA8)
        return false;
    const uint32_t w = image->getWidth(), h = image->getHeight(), size = image->getPixelSize();
    uint8_t* data = image->getData();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const DilationOffset& e = table[(size_t)y * w + x];
            const uint32_t d = distanceOf(e.dx, e.dy);
            // With maxDistance 2 the offset (-1, 1) is used and (-2, 1), three steps away, is not.
            if (d < 1 || d > (uint32_t)maxDistance)
                continue;
            const int64_t sx = (int64_t)x + e.dx, sy = (int64_t)y + e.dy;
            // Offsets come from the table; a table made for another image must not
            // reach outside this one.
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                continue;
            const uint8_t* src = data + ((uint64_t)sy * w + (uint64_t)sx) * size;
            // Pixels are edited in place, so this sees alpha as it stands now. Without opaque a
            // filled texel keeps the alpha it had; with opaque it counts as covered for the rest
            // of the scan.
            if (!covered(format, src))
                continue;
            uint8_t* dst = data + ((uint64_t)y * w + x) * size;
            if (format == ImageFormat::BGRA8) {
                std::memcpy(dst, src, 3);
                if (opaque)
                    dst[3] = 255;
            } else if (format == ImageFormat::RGBA16) {
                std::memcpy(dst, src, 6);
                if (opaque)
                    dst[6] = dst[7] = 255;
            } else {
                std::memcpy(dst, src, 12);
                if (opaque) {
                    const float one = 1.0f;
                    std::memcpy(dst + 12, &one, 4);
                }
            }
        }
    return true;
}

bool ImageEditor::dilate(Image* image, int maxDistance, bool opaque)
{
    // Null fails here even when the distance asks for nothing.
    if (!image)
        return false;
    if (maxDistance < 1)
        return true;
    DilationOffset* table = createDilationTable(image);
    if (!table)
        return false;
    const bool result = applyDilationTable(image, table, maxDistance, opaque);
    delete[] table;
    return result;
}

SmartReference<Image> ImageEditor::convertPanoramaToCubeMap(Image* image, uint8_t format, bool sRGB)
{
    if (!image)
        return nullptr;
    const uint32_t W = image->getWidth();
    // Doubling stops once s is within W / 16 of W / 4 or beyond it. W = 1024 gives 256, W = 640
    // stays at 128 because 160 - 128 = 32 is not above 40, and W = 800 goes on to 256. Beyond W /
    // 4 the unsigned difference wraps to a huge number, and the second condition then ends the
    // loop.
    uint32_t s = 2;
    if (W >= 12)
        while (W / 4 - s > W / 16 && W / 4 > s)
            s *= 2;
    s = std::min(s, 2048u);
    ImageDesc desc(s, s, format < ImageFormat::COUNT ? format : image->getFormat());
    desc.faceCount = 6;
    const ImageSampler panorama(image, sRGB, 0, 0);
    // Formats without a per-pixel function are turned away before the cube is allocated, since the
    // loop calls both functions unchecked.
    if (!panorama.data || !panorama.reader || !ImageWriter(desc.format, sRGB))
        return nullptr;
    SmartReference<Image> cube(Image::create(desc, "convertPanoramaToCubeMap"));
    if (!cube)
        return nullptr;
    for (uint32_t f = 0; f < 6; ++f) {
        const ImageSampler face(cube, sRGB, 0, f);
        uint8_t* out = cube->getLevel(f, 0).data;
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                // Texel centres are mapped to -1..1: with s = 4, x = 0 gives -0.75 and x = 3 gives
                // 0.75.
                const float a = ((float)x + 0.5f) * 2.0f / (float)s - 1.0f;
                const float b = ((float)y + 0.5f) * 2.0f / (float)s - 1.0f;
                float X, Y, Z;
                // The faces run +X, -X, +Y, -Y, +Z, -Z. One component is 1 or -1 in each case,
                // which keeps length at 1 or more and the division below away from zero.
                switch (f) {
                case 0: X = 1, Y = -b, Z = -a; break;
                case 1: X = -1, Y = -b, Z = a; break;
                case 2: X = a, Y = 1, Z = b; break;
                case 3: X = a, Y = -1, Z = -b; break;
                case 4: X = a, Y = -b, Z = 1; break;
                default: X = -a, Y = -b, Z = -1; break;
                }
                const float length = std::sqrt(X * X + Y * Y + Z * Z);
                // atan2 needs just the ratio, so X and Z stay unnormalised. Scaling by 1 / (2 pi)
                // and adding 0.5 puts +X at u = 0.5 and +Z at 0.75.
                const float u = (float)((double)std::atan2(Z, X) * 0.15915494309189535 + 0.5);
                // Scaled by 1 / pi, straight down lands at v = 0 and straight up at 1, so the
                // panorama's first row is its lowest.
                const float v = (float)((double)std::asin(Y / length) * 0.3183098861837907 + 0.5);
                float c[4];
                panorama.sampleBilinear(c, u, v);
                face.writer(c, out + ((uint64_t)y * s + x) * face.pixelSize);
            }
    }
    return cube;
}

SmartReference<Image> ImageEditor::convertCrossToCubeMap(Image* image, bool vertical, uint8_t format)
{
    if (!image || !image->getData())
        return nullptr;
    const uint32_t W = image->getWidth(), H = image->getHeight();
    uint32_t s;
    if (vertical) {
        // Three squares wide and four tall. The 64-bit products can't wrap, and equality forces H
        // to be a multiple of 4, so s is exact: 768 x 1024 gives 256.
        if ((uint64_t)W * 4 != (uint64_t)H * 3)
            return nullptr;
        s = H / 4;
    } else {
        if ((uint64_t)W * 3 != (uint64_t)H * 4)
            return nullptr;
        s = W / 4;
    }
    ImageDesc desc(s, s, format < ImageFormat::COUNT ? format : image->getFormat());
    desc.faceCount = 6;
    const ImageReader reader(image->getFormat(), false);
    const ImageWriter writer(desc.format, false);
    // A 0 x 0 image passes the ratio test, so s is checked here.
    if (!reader || !writer || s == 0)
        return nullptr;
    SmartReference<Image> cube(Image::create(desc, "convertCrossToCubeMap"));
    if (!cube)
        return nullptr;
    // Row and column of each face, in squares from the start of the pixel data. Horizontal face 0
    // at {1, 2} with s = 4 and W = 16 starts at texel 4 * 16 + 8 = 72.
    static const uint32_t kHorizontal[6][2] = {{1, 2}, {1, 0}, {2, 1}, {0, 1}, {1, 3}, {1, 1}};
    static const uint32_t kVertical[6][2] = {{2, 2}, {2, 0}, {3, 1}, {1, 1}, {0, 1}, {2, 1}};
    const uint32_t inSize = image->getPixelSize(), outSize = ImageFormat::pixelSize(desc.format);
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t R = vertical ? kVertical[f][0] : kHorizontal[f][0], C = vertical ? kVertical[f][1] : kHorizontal[f][1];
        uint8_t* out = cube->getLevel(f, 0).data;
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                float c[4];
                reader(image->getData() + ((uint64_t)(R * s + y) * W + C * s + x) * inSize, c);
                writer(c, out + ((uint64_t)y * s + x) * outSize);
            }
        const bool turn = vertical ? (f == 0 || f == 1 || f == 5) : (f == 0 || f == 1 || f == 4 || f == 5);
        if (turn) {
            const uint64_t n = (uint64_t)s * s;
            std::vector<uint8_t> swap(outSize);
            // Reversing the texel order turns the face by 180 degrees: with s = 4, texel 0 trades
            // with 15. For odd s the middle texel is its own partner and stays.
            for (uint64_t i = 0; i < n / 2; ++i) {
                uint8_t* a = out + i * outSize;
                uint8_t* b = out + (n - 1 - i) * outSize;
                std::memcpy(swap.data(), a, outSize);
                std::memcpy(a, b, outSize);
                std::memcpy(b, swap.data(), outSize);
            }
        }
    }
    return cube;
}

// Paints both end points and clips pixel by pixel, so the ends may lie outside the image. The
// image's alpha is not written.
void ImageEditor::drawLine(Image* image, int x0, int y0, int x1, int y1, const vec4& colour, bool additive, bool skipFirst)
{
    if (!image || image->getFormat() != ImageFormat::BGRA8 || !image->getData())
        return;
    const int W = (int)image->getWidth(), H = (int)image->getHeight();
    uint8_t* data = image->getData();
    const float values[3] = {colour.z, colour.y, colour.x};  // stored B, G, R
    const float a = colour.w;
    bool first = true;
    auto paint = [&](int x, int y) {
        // The first call clears the flag even if its point is outside the image. Skipping that
        // point lets a chain of lines blend a shared joint once.
        const bool skip = first && skipFirst;
        first = false;
        if (skip || x < 0 || y < 0 || x >= W || y >= H)
            return;
        uint8_t* p = data + ((size_t)y * W + x) * 4;
        for (int c = 0; c < 3; ++c) {
            int v;
            if (additive) {
                if (values[c] == 0.0f)
                    continue;
                v = p[c] + (int)(values[c] * 255.0f * a);
            } else {
                // Each product is truncated by itself: 100 under a full channel at a = 0.5 gives
                // 50 + 127 = 177.
                v = (int)((1.0f - a) * (float)p[c]) + (int)(values[c] * 255.0f * a);
            }
            p[c] = (uint8_t)std::clamp(v, 0, 255);
        }
    };
    const int dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0)
        return;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    // These directions need no rounding: stepping each axis by its sign meets the end point
    // exactly, which is what ends the loop.
    if (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) {
        int x = x0, y = y0;
        paint(x, y);
        while (x != x1 || y != y1) {
            x += sx;
            y += sy;
            paint(x, y);
        }
        return;
    }
    // The longer axis moves a whole pixel per step and the other less than one, so the line has no
    // gaps.
    const bool yMajor = std::abs(dy) > std::abs(dx);
    const int majorDelta = yMajor ? dy : dx, minorDelta = yMajor ? dx : dy;
    const int majorStep = majorDelta > 0 ? 1 : -1;
    const float minorSign = minorDelta > 0 ? 1.0f : -1.0f;
    const float step = std::fabs((float)minorDelta / (float)majorDelta) * minorSign;
    int major = yMajor ? y0 : x0;
    const int majorEnd = yMajor ? y1 : x1;
    const int minorStart = yMajor ? x0 : y0;
    // Starting 0.2 behind keeps exact halves from arising on simple slopes. From (0, 0) to (4, 2)
    // minor runs -0.2, 0.3, 0.8, 1.3, 1.8 and paints y = 0, 0, 1, 1, 2.
    float minor = (float)minorStart - 0.2f * minorSign;
    int minorInt = minorStart;
    for (;;) {
        if (yMajor)
            paint(minorInt, major);
        else
            paint(major, minorInt);
        if (major == majorEnd)
            break;
        major += majorStep;
        minor += step;
        // The cast truncates towards zero, so the half takes the sign of minor: -1.8 becomes -2.
        minorInt = (int)(minor + (minor >= 0.0f ? 0.49999997f : -0.49999997f));
    }
}

// Copies face 0 without conversion, hence the equal formats. Unusable arguments give false;
// missing pixel data or a rectangle outside the target counts as success with nothing copied.
bool ImageEditor::blit(Image* target, Image* source, int x, int y, uint32_t targetMip, uint32_t sourceMip)
{
    if (!target || !source || target->getFormat() != source->getFormat() || targetMip >= target->getMipCount() ||
        sourceMip >= source->getMipCount())
        return false;
    const Image::MipLevel& s = source->getLevel(0, sourceMip);
    Image::MipLevel& t = target->getLevel(0, targetMip);
    if (!s.data || !t.data)
        return true;
    const int64_t w = s.width, h = s.height, W = t.width, H = t.height;
    // With x = -2, a source width of 8 and a target width of 4, target columns 0 to 3 receive
    // source columns 2 to 5.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>((int64_t)x + w, W);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>((int64_t)y + h, H);
    const uint32_t bits = ImageFormat::bitsPerPixel(target->getFormat());
    if (x1 <= x0 || y1 <= y0)
        return true;
    const uint64_t bytes = (uint64_t)(x1 - x0) * bits / 8;
    if (bytes == 0)
        return true;
    for (int64_t ty = y0; ty < y1; ++ty) {
        const int64_t sy = ty - y, sx = x0 - x;
        std::memcpy(t.data + ((uint64_t)ty * W + (uint64_t)x0) * bits / 8, s.data + ((uint64_t)sy * w + (uint64_t)sx) * bits / 8,
                    (size_t)bytes);
    }
    return true;
}

}  // namespace qorv
