/*
 * Grows a selection from one clicked texel and returns an 8-bit mask for each tile it has state
 * for. doFill checks the images, brings the per-tile state up to date and copies the clicked
 * texel's bytes; then it runs either doUVFill, which scans rows inside one tile, or do3DFill,
 * which walks from triangle to triangle over the mesh. In the walk, fillTri fills one triangle and
 * sorts the texels just past its border by side, and these become the seeds of the neighbour on
 * that side. Per-tile state lives in mCheckData and per-triangle state in mTriData; both outlast a
 * fill, while mImages is dropped at its end. The mesh has to be set before a 3D fill, which
 * otherwise leaves the masks empty.
 */
#include "paint/surface/SurfaceFlooder.h"

#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Reads component k as a little-endian 16-bit value byte by byte, so p needs no alignment: bytes
// 0x34, 0x12 give 0x1234.
inline int32_t floodU16(const uint8_t* p, int k) { return (int32_t)p[2 * k] | ((int32_t)p[2 * k + 1] << 8); }

bool floodAlways(const uint8_t*, const uint8_t*, int32_t) { return true; }
// Ignores the seed and reads the texel as a similarity score with 255 as a full match: t = 51
// takes values from 204 up.
bool floodColorR8(const uint8_t*, const uint8_t* c, int32_t t) { return (int32_t)c[0] >= 255 - t; }
bool floodColorR8Seed(const uint8_t* s, const uint8_t* c, int32_t t) { return std::abs((int32_t)c[0] - s[0]) <= t; }
bool floodColorBytes1(const uint8_t* s, const uint8_t* c, int32_t t) { return std::abs((int32_t)c[0] - s[0]) <= t; }
bool floodColorRG8(const uint8_t* s, const uint8_t* c, int32_t t)
{
    // Both channels share one budget: with t = 10, differences of 6 and 4 pass, 6 and 5 do not.
    return std::abs((int32_t)c[0] - s[0]) + std::abs((int32_t)c[1] - s[1]) <= t;
}
// Tolerance 0 still takes the clicked (white) texel of the similarity image.
bool floodColorR16(const uint8_t*, const uint8_t* c, int32_t t)
{
    // t counts 8-bit steps, so 256 * t scales it to 16 bits: t = 51 puts the bar at 65536 - 13056
    // = 52480. Without the min, t = 0 would ask for 65536, which no 16-bit value reaches.
    return floodU16(c, 0) >= std::min(65535, 65536 - 256 * t);
}
bool floodColorR16Seed(const uint8_t* s, const uint8_t* c, int32_t t)
{
    return std::abs(floodU16(c, 0) - floodU16(s, 0)) <= 256 * t;
}
bool floodColorRG16(const uint8_t* s, const uint8_t* c, int32_t t)
{
    return std::abs(floodU16(c, 0) - floodU16(s, 0)) + std::abs(floodU16(c, 1) - floodU16(s, 1)) <= 256 * t;
}
bool floodColorRGBA16(const uint8_t* s, const uint8_t* c, int32_t t)
{
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += std::abs(floodU16(c, k) - floodU16(s, k));
    return sum <= 256 * t;
}
bool floodColorBGRA8(const uint8_t* s, const uint8_t* c, int32_t t)
{
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += std::abs((int32_t)c[k] - s[k]);
    // The limit is on the sum over four bytes, so with t = 10 one channel may be off by 40 if the
    // other three match.
    return sum <= 4 * t;
}
// The normal tests take at most the clicked normal's own score as their bar:
// at tolerance 0 the bar (16384) is above what a byte-encoded normal reaches
// (127 x 127), and the click would take nothing, not even itself.
int32_t floodNormalDotN(const uint8_t* s, const uint8_t* c, int count, int stride, int offset)
{
    // Bytes are centred on 127 before they are multiplied. With stride 2 and offset 1 the loop
    // reads bytes 1, 3 and 5, the high bytes of 16-bit components, so both widths give scores on
    // the same scale.
    int32_t sum = 0;
    for (int k = 0; k < count; ++k)
        sum += ((int32_t)s[stride * k + offset] - 127) * ((int32_t)c[stride * k + offset] - 127);
    return sum;
}
int32_t floodNormalDot(const uint8_t* s, const uint8_t* c, int stride, int offset)
{
    return floodNormalDotN(s, c, 3, stride, offset);
}
bool floodNormalBGRA8(const uint8_t* s, const uint8_t* c, int32_t t)
{
    // A difference in the fourth byte lowers the score. The clicked texel has no such difference
    // against itself, so it scores exactly floodNormalDot(s, s) and passes any bar capped at that
    // value.
    const int32_t bar = std::min(t, floodNormalDot(s, s, 1, 0));
    return floodNormalDot(s, c, 1, 0) - std::abs((int32_t)s[3] - c[3]) >= bar;
}
bool floodNormalRGBA16(const uint8_t* s, const uint8_t* c, int32_t t)
{
    const int32_t bar = std::min(t, floodNormalDot(s, s, 2, 1));
    return floodNormalDot(s, c, 2, 1) - std::abs((int32_t)s[7] - c[7]) >= bar;
}
// Two stored components (high bytes); z rebuilt from them.
bool floodNormalRG16(const uint8_t* s, const uint8_t* c, int32_t t)
{
    // The max keeps the square root from giving NaN when x and y alone are already longer than
    // 127. High bytes of 127 and 127 mean x = y = 0, hence z = 127 and a self score of 16129.
    auto z = [](float x, float y) { return std::sqrt(std::max(0.0f, 127.0f * 127.0f - x * x - y * y)); };
    const float sx = (float)s[1] - 127, sy = (float)s[3] - 127, cx = (float)c[1] - 127, cy = (float)c[3] - 127;
    const float self = sx * sx + sy * sy + z(sx, sy) * z(sx, sy);
    return sx * cx + sy * cy + z(sx, sy) * z(cx, cy) >= std::min((float)t, self);
}
// Narrow formats: only the bytes a texel has take part (the others count as 127).
bool floodNormalR8(const uint8_t* s, const uint8_t* c, int32_t t)
{
    return floodNormalDotN(s, c, 1, 1, 0) >= std::min(t, floodNormalDotN(s, s, 1, 1, 0));
}
bool floodNormalRG8(const uint8_t* s, const uint8_t* c, int32_t t)
{
    return floodNormalDotN(s, c, 2, 1, 0) >= std::min(t, floodNormalDotN(s, s, 2, 1, 0));
}
bool floodNormalR16(const uint8_t* s, const uint8_t* c, int32_t t)
{
    return floodNormalDotN(s, c, 1, 2, 1) >= std::min(t, floodNormalDotN(s, s, 1, 2, 1));
}

float floodCross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Block-compressed images have no bytes of their own per texel to compare.
bool floodHasWholeTexels(const Image& image)
{
    // The comparison functions read through raw texel pointers without a bounds check, so the
    // bytes of every texel must exist before a fill starts. The cast widens the whole product to
    // 64 bits, which keeps large images from overflowing it.
    return !ImageFormat::isBlockCompressed(image.getFormat()) && image.getPixelSize() > 0 &&
           image.getDataSize() >= (uint64_t)image.getWidth() * image.getHeight() * image.getPixelSize();
}

} // namespace

// ---- per-tile state ----

SurfaceFlooder::CheckData::CheckData(const SmartReference<Image>& source) { reset(source); }

void SurfaceFlooder::CheckData::reset(const SmartReference<Image>& source)
{
    // Has to be worked out before width and height are overwritten below. With an equal size the
    // mask image is reused and zeroed, so a mask handed out by an earlier fill changes with the
    // next one; a caller that wants to keep it needs its own copy.
    const bool sameSize = image && source && (int32_t)source->getWidth() == width &&
                          (int32_t)source->getHeight() == height && mask;
    image = source;
    touched = false;
    if (!source) {
        width = height = 0;
        bytesPerTexel = 0;
        visited.clear();
        mask = nullptr;
        return;
    }
    width = (int32_t)source->getWidth();
    height = (int32_t)source->getHeight();
    const uint64_t texels = (uint64_t)width * (uint64_t)height;
    // An image without texels gets 0 here instead of a division by zero.
    bytesPerTexel = texels ? (uint32_t)(source->getDataSize() / texels) : 0;
    visited.assign(texels, 0);
    if (sameSize)
        std::memset(mask->getData(), 0, mask->getDataSize());
    else
        mask = new Image(ImageDesc((uint32_t)width, (uint32_t)height, ImageFormat::R8));
    if (mask->getData())
        std::memset(mask->getData(), 0, mask->getDataSize());
}

vec4 SurfaceFlooder::CheckData::pixelToUV(int32_t x, int32_t y) const
{
    // Gives the texel's centre: x = 0 in an image 4 wide is u = 0.125.
    return vec4(((float)x + 0.5f) / (float)width, ((float)y + 0.5f) / (float)height, 0, 0);
}

void SurfaceFlooder::CheckData::UVToPixel(float u, float v, int32_t& x, int32_t& y) const
{
    // The small step back puts u = 1 on the last texel (width 1024: 1023.999 becomes 1023) and an
    // exact texel border on the lower texel. At u = 0 the value -0.001 truncates towards zero and
    // gives 0. Other inputs are not clamped here; doFill does that itself.
    x = (int32_t)((float)width * u - 0.001f);
    y = (int32_t)((float)height * v - 0.001f);
}

const uint8_t* SurfaceFlooder::CheckData::texel(int32_t x, int32_t y) const
{
    // No bounds check: x and y must lie inside the image. The row offset is computed in 64 bits.
    return image->getData() + ((uint64_t)y * (uint64_t)width + (uint64_t)x) * bytesPerTexel;
}

// ---- per-triangle state ----

bool SurfaceFlooder::TriFloodData::bufferContains(int32_t x, int32_t y) const
{
    return x >= windowOrigin[0] && y >= windowOrigin[1] && x < windowOrigin[0] + windowSize[0] &&
           y < windowOrigin[1] + windowSize[1];
}

uint8_t& SurfaceFlooder::TriFloodData::doneAt(int32_t x, int32_t y)
{
    // Indexes relative to the window, so the texel must have passed bufferContains or an equal
    // test first.
    return done[(size_t)(y - windowOrigin[1]) * (size_t)windowSize[0] + (size_t)(x - windowOrigin[0])];
}

void SurfaceFlooder::TriFloodData::initHitCache()
{
    // In the cache 0 means not tested yet, 1 inside and 2 outside. It is allocated on first use,
    // and triContainsPixel must not run before that.
    if (hitCache.empty())
        hitCache.assign((size_t)windowSize[0] * (size_t)windowSize[1], 0);
}

// Resets just the fill marks. The hit cache stays, because it depends on the corners alone, which
// are set once when getTriMap builds the entry.
void SurfaceFlooder::TriFloodData::clear() { std::fill(done.begin(), done.end(), 0); }

// A texel counts as inside if either of two tests accepts it: its index against the truncated
// corners, or its centre against the exact ones. The three cross products must share a sign, in
// either direction, so the winding does not matter, and zero fits both signs, so the border
// belongs to the triangle. With corners (0,0), (4,0), (0,4) the texel (2,2) gives 8, 0, 8 and is
// inside.
bool SurfaceFlooder::TriFloodData::triContainsPixel(int32_t x, int32_t y)
{
    uint8_t& cached = hitCache[(size_t)(y - windowOrigin[1]) * (size_t)windowSize[0] + (size_t)(x - windowOrigin[0])];
    if (cached)
        return cached == 1;
    auto sameSign = [](float a, float b, float c) {
        return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
    };
    float d[3][2];
    for (int k = 0; k < 3; ++k) {
        d[k][0] = (float)(corners[k][0] - x);
        d[k][1] = (float)(corners[k][1] - y);
    }
    bool inside = sameSign(floodCross(d[0][0], d[0][1], d[1][0], d[1][1]), floodCross(d[1][0], d[1][1], d[2][0], d[2][1]),
                           floodCross(d[2][0], d[2][1], d[0][0], d[0][1]));
    if (!inside) {
        const float cx = (float)x + 0.5f, cy = (float)y + 0.5f;
        for (int k = 0; k < 3; ++k) {
            d[k][0] = cornersF[k][0] - cx;
            d[k][1] = cornersF[k][1] - cy;
        }
        inside = sameSign(floodCross(d[0][0], d[0][1], d[1][0], d[1][1]), floodCross(d[1][0], d[1][1], d[2][0], d[2][1]),
                          floodCross(d[2][0], d[2][1], d[0][0], d[0][1]));
    }
    cached = inside ? 1 : 2;
    return inside;
}

bool SurfaceFlooder::TriFloodData::triContainsPixel_safe(int32_t x, int32_t y)
{
    // Checks the window first, since the cache lookup would otherwise index outside its storage.
    if (!bufferContains(x, y))
        return false;
    initHitCache();
    return triContainsPixel(x, y);
}

// Names the side a texel lies beyond: 0 for edge 0-1 (A), 1 for edge 1-2 (C), 2 for edge 2-0 (B).
// It picks the product whose sign differs from the other two, so it works for both windings. With
// corners (0,0), (4,0), (0,4) the texel (1,-1) gives A = -4, C = 16, B = 4, hence side 0. If all
// three agree the result is 2.
int SurfaceFlooder::TriFloodData::whichSide(int32_t x, int32_t y) const
{
    float d[3][2];
    for (int k = 0; k < 3; ++k) {
        d[k][0] = (float)(corners[k][0] - x);
        d[k][1] = (float)(corners[k][1] - y);
    }
    const float A = floodCross(d[0][0], d[0][1], d[1][0], d[1][1]);
    const float C = floodCross(d[1][0], d[1][1], d[2][0], d[2][1]);
    const float B = floodCross(d[2][0], d[2][1], d[0][0], d[0][1]);
    if ((A > 0) == (C > 0))
        return 2;
    if ((B > 0) != (C > 0))
        return 1;
    return 0;
}

int SurfaceFlooder::TriFloodData::whichSideF(int32_t x, int32_t y) const
{
    float d[3][2];
    for (int k = 0; k < 3; ++k) {
        d[k][0] = cornersF[k][0] - (float)x;
        d[k][1] = cornersF[k][1] - (float)y;
    }
    const float A = floodCross(d[0][0], d[0][1], d[1][0], d[1][1]);
    const float C = floodCross(d[1][0], d[1][1], d[2][0], d[2][1]);
    const float B = floodCross(d[2][0], d[2][1], d[0][0], d[0][1]);
    const bool ac = (A > 0) != (C > 0), cb = (C > 0) != (B > 0);
    if (ac && cb)
        return 1;
    if (ac)
        return 0;
    if (cb)
        return 2;
    // All signs agree, so no edge stands out; take the one with the smallest product, which spans
    // the smallest area with the point. Magnitudes A = 3, C = 9, B = 5 give side 0, and a tie for
    // the smallest falls through to 2.
    if (std::fabs(C) > std::fabs(A) && std::fabs(A) < std::fabs(B))
        return 0;
    if (std::fabs(C) < std::fabs(B) && std::fabs(C) < std::fabs(A))
        return 1;
    return 2;
}

bool SurfaceFlooder::TriFloodData::isUVAdjacent(const TriFloodData& other) const
{
    // Texel corners of different tiles name different images, however close.
    if (done.empty() || other.done.empty() || tile != other.tile)
        return false;
    // Counts corner pairs less than 4 texels apart, adding the x and y distances: (10,10) and
    // (11,12) are 3 apart and count. Two such pairs are taken as a shared edge in the image, which
    // lets fillTri hand border texels over without changing their coordinates.
    int close = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (std::abs(corners[a][0] - other.corners[b][0]) + std::abs(corners[a][1] - other.corners[b][1]) < 4)
                ++close;
    return close >= 2;
}

vec4 SurfaceFlooder::TriFloodData::pixelToPos(int32_t x, int32_t y) const
{
    const vec4 local(((float)x + 0.5f) / (float)imageSize[0], ((float)y + 0.5f) / (float)imageSize[1], 0, 0);
    // The weights of the texel's centre in UV space are applied to the corner positions, which
    // carries a texel from the image onto the surface.
    const vec4 w = GeomUtil::uvToBarycentric(local, uv[0], uv[1], uv[2]);
    vec4 p = pos[0] * w.x + pos[1] * w.y + pos[2] * w.z;
    p.w = 1.0f;
    return p;
}

// The way back from pixelToPos. Rounding can put the point one texel outside the triangle, so the
// eight texels around it are tried as well, those sharing a side before the diagonals, and the
// first one inside wins. On failure x and y are left as they were.
bool SurfaceFlooder::TriFloodData::posToPixel(const vec4& position, int32_t& x, int32_t& y)
{
    const vec4 w = GeomUtil::posToBarycentric(position, pos[0], pos[1], pos[2]);
    const vec4 local = uv[0] * w.x + uv[1] * w.y + uv[2] * w.z;
    const int32_t px = (int32_t)((float)imageSize[0] * local.x - 0.001f);
    const int32_t py = (int32_t)((float)imageSize[1] * local.y - 0.001f);
    if (triContainsPixel_safe(px, py)) {
        x = px;
        y = py;
        return true;
    }
    static constexpr int32_t kOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& o : kOffsets) {
        const int32_t nx = px + o[0], ny = py + o[1];
        if (nx < 0 || ny < 0 || nx >= imageSize[0] || ny >= imageSize[1])
            continue;
        if (triContainsPixel_safe(nx, ny)) {
            x = nx;
            y = ny;
            return true;
        }
    }
    return false;
}

bool SurfaceFlooder::TriFloodData::wrapPixelToTri(int32_t x, int32_t y, TriFloodData& other, int32_t& ox,
                                                  int32_t& oy) const
{
    if (other.done.empty())
        return false;
    // Goes through the position in space, because two triangles that meet on the surface may lie
    // far apart in the image or on different tiles.
    return other.posToPixel(pixelToPos(x, y), ox, oy);
}

// ---- the flooder ----

SurfaceFlooder::~SurfaceFlooder()
{
    setMesh(nullptr);
    mCheckData.clear();
    mImages.clear();
}

void SurfaceFlooder::setMesh(const SmartReference<Mesh>& mesh)
{
    // Compares pointers, so a mesh edited in place and set again keeps its cached triangle data.
    // For a new mesh the cache is dropped first and sized again once the base class has taken the
    // mesh.
    if (mesh.get() == mMesh.get())
        return;
    mTriData.clear();
    SurfaceTracer::setMesh(mesh);
    if (mMesh)
        mTriData.resize(mTriCount);
}

int32_t SurfaceFlooder::thresholdFor(float tolerance, bool compareNormals)
{
    // The two scales run in opposite directions. For colours the result is the largest difference
    // allowed: 0.5 gives 127. For normals it is the lowest score accepted: 0 gives 16384, 0.5
    // gives 8192 and 1 gives 0.
    return compareNormals ? (int32_t)((1.0f - tolerance) * 128.0f * 128.0f) : (int32_t)(tolerance * 255.0f);
}

SurfaceFlooder::TexelTest SurfaceFlooder::getComparisonFunction(uint8_t format, bool compareNormals, float tolerance,
                                                                bool compareToSeed, uint32_t bytesPerTexel)
{
    // Needed as a case of its own: for normals the threshold at tolerance 1 is 0, which would
    // still turn away normals that point against the clicked one, since their score is negative.
    if (tolerance == 1.0f)
        return floodAlways;
    switch (format) {
    case ImageFormat::R8:
        return compareNormals ? floodNormalR8 : compareToSeed ? floodColorR8Seed : floodColorR8;
    case ImageFormat::RG8:
        return compareNormals ? floodNormalRG8 : floodColorRG8;
    case ImageFormat::R16:
        return compareNormals ? floodNormalR16 : compareToSeed ? floodColorR16Seed : floodColorR16;
    case ImageFormat::RG16:
        return compareNormals ? floodNormalRG16 : floodColorRG16;
    case ImageFormat::RGBA16:
        return compareNormals ? floodNormalRGBA16 : floodColorRGBA16;
    default:
        // The four-byte tests would read past a narrower texel.
        if (bytesPerTexel == 1)
            return compareNormals ? floodNormalR8 : floodColorBytes1;
        if (bytesPerTexel == 2 || bytesPerTexel == 3)
            return compareNormals ? floodNormalRG8 : floodColorRG8;
        return compareNormals ? floodNormalBGRA8 : floodColorBGRA8;
    }
}

// Makes mCheckData match the images of this fill. State of tiles without an image is set to null,
// not erased, so the loop's iterator stays valid; later users test for null or rebuild it. Tiles
// whose size is unchanged are reset in place, which saves allocating a new mask.
void SurfaceFlooder::syncTileData(const UDIMTile& tile)
{
    if (!mCheckData.count(tile)) {
        SmartReference<Image>& image = mImages[tile];
        mCheckData[tile] = new CheckData(image);
    }
    for (auto& [t, data] : mCheckData)
        if (!mImages.count(t))
            data = nullptr;
    for (auto& [t, image] : mImages) {
        SmartReference<CheckData>& data = mCheckData[t];
        if (data && image && data->width == (int32_t)image->getWidth() && data->height == (int32_t)image->getHeight())
            data->reset(image);
        else
            data = new CheckData(image);
    }
}

void SurfaceFlooder::initializeTile(const UDIMTile& tile)
{
    // The lookup adds an empty entry if the tile has none. It stays empty when there is no
    // provider or its image holds no whole texels, and getTriMap then refuses the triangles on
    // that tile.
    SmartReference<Image>& image = mImages[tile];
    if (!image && mImageProvider) {
        SmartReference<Image> provided = mImageProvider(tile);
        if (provided && floodHasWholeTexels(*provided))
            image = provided;
    }
}

// Creates the state of a tile the first time a 3D fill reaches it, so the surface walk can enter
// tiles the caller passed no image for. The returned pointer is not null, but its image may be.
SurfaceFlooder::CheckData* SurfaceFlooder::checkDataFor(const UDIMTile& tile)
{
    SmartReference<CheckData>& data = mCheckData[tile];
    if (!data) {
        initializeTile(tile);
        data = new CheckData(mImages[tile]);
    }
    return data.get();
}

UDIMTile SurfaceFlooder::triangleTile(uint32_t triangle, const vec4* uv) const
{
    if (mTileMode == 0)
        return UDIMTile{0, 0};
    if (mTileMode == 1 && mMaterialTile)
        return mMaterialTile(triangle);
    // The middle of the triangle decides, because a corner on the border would name the next tile:
    // u values of 0, 1 and 1 give 0.666 and tile 0, though two corners truncate to 1. Negative
    // results go to 0.
    const vec4 sum = (uv[0] + uv[1] + uv[2]) * 0.333f;
    return UDIMTile{std::max(0, (int32_t)sum.x), std::max(0, (int32_t)sum.y)};
}

// Builds a triangle's state on first use and keeps it for later fills. Null means an index out of
// range, missing positions or texture coordinates, or a tile without a usable image; nulls are not
// cached, so such a triangle is tried again on the next call.
SurfaceFlooder::TriFloodData* SurfaceFlooder::getTriMap(uint32_t triangle)
{
    if (triangle >= mTriData.size())
        return nullptr;
    if (mTriData[triangle])
        return mTriData[triangle].get();
    const float* p[3];
    const float* t[3];
    if (!mMesh || !mMesh->attribs[Mesh::AttribTexCoord] || mMesh->attribComponents[Mesh::AttribTexCoord] < 2 ||
        !MeshEditor::getTriangle(mMesh.get(), triangle, p, t) || !p[0] || !p[1] || !p[2] || !t[0] || !t[1] || !t[2])
        return nullptr;
    vec4 uv[3];
    for (int k = 0; k < 3; ++k)
        uv[k] = vec4(t[k][0], t[k][1], 0, 0);
    const UDIMTile tile = triangleTile(triangle, uv);
    CheckData* check = checkDataFor(tile);
    if (!check->image || check->width == 0 || check->height == 0)
        return nullptr;
    const float mu = std::max(0.0f, std::min(uv[0].x, std::min(uv[1].x, uv[2].x)));
    const float mv = std::max(0.0f, std::min(uv[0].y, std::min(uv[1].y, uv[2].y)));
    const float fu = std::floor(mu), fv = std::floor(mv);
    auto data = std::make_unique<TriFloodData>();
    float maxLocal[2] = {0, 0};
    for (int k = 0; k < 3; ++k) {
        // Moves the triangle into its tile by the whole part of its smallest coordinate: u from
        // 1.2 to 1.8 becomes 0.2 to 0.8. What reaches past the tile is clamped, so 0.8 to 1.1
        // becomes 0.8 to 1.
        data->uv[k] = vec4(std::clamp(uv[k].x - fu, 0.0f, 1.0f), std::clamp(uv[k].y - fv, 0.0f, 1.0f), 0, 0);
        data->pos[k] = vec4(p[k][0], p[k][1], p[k][2], 1);
        maxLocal[0] = std::max(maxLocal[0], data->uv[k].x);
        maxLocal[1] = std::max(maxLocal[1], data->uv[k].y);
        data->corners[k][0] = (int32_t)((float)check->width * data->uv[k].x - 0.001f);
        data->corners[k][1] = (int32_t)((float)check->height * data->uv[k].y - 0.001f);
        data->cornersF[k][0] = data->uv[k].x * (float)check->width;
        data->cornersF[k][1] = data->uv[k].y * (float)check->height;
    }
    const int32_t size[2] = {check->width, check->height};
    const float minLocal[2] = {mu - fu, mv - fv};
    // The window is the triangle's box in texels with a margin of 2, cut to the image. For 100
    // texels and local values from 0.2 to 0.5, low is 19 - 2 = 17 and high is 49 + 2 = 51, so the
    // size is 35. The margin gives texels just past the border a place in the done marks.
    for (int a = 0; a < 2; ++a) {
        const int32_t S = size[a] - 1;
        const int32_t low = std::min(S, std::max((int32_t)std::floor(minLocal[a] * (float)S) - 2, 0));
        const int32_t high = std::min(S, std::max((int32_t)std::floor(maxLocal[a] * (float)S) + 2, 0));
        if (high < low)
            return nullptr;
        data->windowOrigin[a] = low;
        data->windowSize[a] = high - low + 1;
        data->imageSize[a] = size[a];
    }
    data->triangle = (int32_t)triangle;
    data->tile = tile;
    // A non-empty done array also tells isUVAdjacent and wrapPixelToTri that this triangle has
    // been set up.
    data->done.assign((size_t)data->windowSize[0] * (size_t)data->windowSize[1], 0);
    mTriData[triangle] = std::move(data);
    return mTriData[triangle].get();
}

std::map<UDIMTile, SurfaceFlooder::SurfaceFloodResult> SurfaceFlooder::doFill(
    uint32_t triangle, const std::map<UDIMTile, SmartReference<Image>>& images, const vec4& uv, float tolerance,
    bool compareNormals, bool in3D)
{
    std::map<UDIMTile, SurfaceFloodResult> result;
    if (images.empty())
        return result;
    for (const auto& entry : images)
        if (!entry.second)
            return result;
    // Every image is checked before any member changes, so a refused call leaves the earlier state
    // untouched.
    for (const auto& entry : images) {
        const Image& image = *entry.second;
        if (!floodHasWholeTexels(image)) {
            Log::error("Flood fill: the image of tile %u holds no whole texels (format %s)", entry.first.toUDIMIndex(),
                       ImageFormat::name(image.getFormat()));
            return result;
        }
    }
    mImages = images;
    UDIMTile start{(int32_t)uv.x, (int32_t)uv.y};
    if (mTileMode == 1 && mMaterialTile)
        start = mMaterialTile(triangle);
    // Adds a null entry if the caller gave no image for the start tile, and the test below then
    // ends the fill. The provider is not asked here; it serves tiles reached later.
    mImages[start];
    syncTileData(start);
    if (!mImages[start]) {
        Log::error("No image for flood fill start");
        mImages.clear();
        return result;
    }
    mTolerance = tolerance;
    const int32_t t = thresholdFor(tolerance, compareNormals);
    CheckData* check = mCheckData[start].get();
    int32_t x = 0, y = 0;
    check->UVToPixel(uv.x - std::floor(uv.x), uv.y - std::floor(uv.y), x, y);
    x = std::clamp(x, 0, check->width - 1);
    y = std::clamp(y, 0, check->height - 1);
    std::vector<uint8_t> seed(check->texel(x, y), check->texel(x, y) + check->bytesPerTexel);
    // Padded to 8 bytes because the widest tests read up to s[7], whatever the format's own texel
    // size is.
    seed.resize(std::max<size_t>(seed.size(), 8), 0);
    const UDIMPixel first{start, x, y};
    if (in3D)
        do3DFill(triangle, seed.data(), first, t, compareNormals);
    else
        doUVFill(seed.data(), first, t, compareNormals);
    // Includes tiles that were loaded during the walk. The touched flag tells that the fill
    // reached a tile, not that its mask has any texel set.
    for (const auto& [tile, data] : mCheckData)
        if (data)
            result[tile] = SurfaceFloodResult{data->mask, data->touched};
    mImages.clear();
    return result;
}

void SurfaceFlooder::doUVFill(const uint8_t* seed, const UDIMPixel& start, int32_t t, bool compareNormals)
{
    std::vector<UDIMPixel> work{start};
    while (!work.empty()) {
        const UDIMPixel next = work.back();
        work.pop_back();
        fillTile(next, seed, t, compareNormals);
    }
}

void SurfaceFlooder::fillTile(const UDIMPixel& start, const uint8_t* seed, int32_t t, bool compareNormals)
{
    CheckData* check = mCheckData.count(start.tile) ? mCheckData[start.tile].get() : nullptr;
    if (!check || !check->contains(start.x, start.y) || check->visited[(size_t)start.y * check->width + start.x])
        return;
    check->touched = true;
    const TexelTest test = getComparisonFunction(check->image->getFormat(), compareNormals, mTolerance, mCompareToSeed,
                                                 check->bytesPerTexel);
    const int32_t w = check->width, h = check->height;
    uint8_t* mask = check->mask->getData();
    auto passes = [&](int32_t x, int32_t y) { return test(seed, check->texel(x, y), t); };
    auto visited = [&](int32_t x, int32_t y) -> uint8_t& { return check->visited[(size_t)y * w + x]; };
    std::vector<std::pair<int32_t, int32_t>> stack{{start.x, start.y}};
    while (!stack.empty()) {
        const auto [x0, y] = stack.back();
        stack.pop_back();
        // A texel can be queued from the row above and from the row below; the second entry ends
        // here.
        if (visited(x0, y))
            continue;
        int32_t x = x0;
        // A queued texel may lie in the middle of its run, so step back to the run's left end
        // before filling to the right.
        while (x >= 0 && passes(x, y))
            --x;
        ++x;
        if (x >= w)
            continue;
        visited(x, y) = 1;
        // These flags queue one texel per run of the neighbouring row: if unvisited texels 3 to 5
        // and 8 to 9 match there, just 3 and 8 are pushed. A texel that does not match ends the
        // run and arms the flag again.
        bool above = false, below = false;
        for (; x < w && passes(x, y); ++x) {
            mask[(size_t)y * w + x] = 255;
            visited(x, y) = 1;
            if (y > 0) {
                const bool ok = passes(x, y - 1);
                if (!above && ok && !visited(x, y - 1)) {
                    stack.push_back({x, y - 1});
                    above = true;
                } else if (above && !ok) {
                    above = false;
                }
            }
            if (y + 1 < h) {
                const bool ok = passes(x, y + 1);
                if (!below && ok && !visited(x, y + 1)) {
                    stack.push_back({x, y + 1});
                    below = true;
                } else if (below && !ok) {
                    below = false;
                }
            }
        }
    }
}

void SurfaceFlooder::do3DFill(uint32_t triangle, const uint8_t* seed, const UDIMPixel& start, int32_t t,
                              bool compareNormals)
{
    mSeamMisses = 0;
    if (mImages.empty() || mTriCount == 0)
        return;
    mFilledTriangles = 0;
    mChecks = 2147483647;
    // The triangle data outlives a fill, so old marks would make fillTri skip texels that this
    // fill has not reached.
    for (auto& data : mTriData)
        if (data)
            data->clear();
    std::vector<QueuedFill> stack;
    stack.push_back(QueuedFill{(int32_t)triangle, {start}});
    // A triangle may be filled several times as new seeds arrive, so the walk is capped: 12
    // triangles give the minimum of 1024 fills, 1000 triangles give 20000.
    const int64_t limit = std::max<int64_t>(1024, 20 * (int64_t)mTriCount);
    while (!stack.empty() && mFilledTriangles < limit) {
        // An entry is worth filling if at least one of its seeds has not been seen before. In this
        // mode visited holds counters, and they stop at 255 because a byte that wrapped to 0 would
        // look new again and could keep the walk going.
        bool fresh = false;
        for (const UDIMPixel& s : stack.back().seeds) {
            CheckData* check = checkDataFor(s.tile);
            if (!check->contains(s.x, s.y))
                continue;
            uint8_t& counter = check->visited[(size_t)s.y * check->width + s.x];
            if (counter < 255) {
                fresh = fresh || counter == 0;
                ++counter;
            }
        }
        QueuedFill item = std::move(stack.back());
        stack.pop_back();
        if (!fresh)
            continue;
        QueuedFill outputs[3];
        fillTri(item.triangle, item.seeds, seed, t, outputs, compareNormals);
        // If fillTri returned early the outputs have no seeds, and the test on seeds drops them.
        for (QueuedFill& out : outputs)
            if (out.triangle != -1 && !out.seeds.empty())
                stack.push_back(std::move(out));
    }
}

void SurfaceFlooder::fillTri(int32_t triangle, std::vector<UDIMPixel>& seeds, const uint8_t* seed, int32_t t,
                             QueuedFill* outputs, bool compareNormals)
{
    TriFloodData* td = triangle >= 0 ? getTriMap((uint32_t)triangle) : nullptr;
    if (!td)
        return;
    td->initHitCache();
    CheckData* check = checkDataFor(td->tile);
    if (!check->image)
        return;
    check->touched = true;
    const TexelTest test = getComparisonFunction(check->image->getFormat(), compareNormals, mTolerance, mCompareToSeed,
                                                 check->bytesPerTexel);
    std::vector<std::pair<int32_t, int32_t>> edges[3];
    for (auto& e : edges)
        e.reserve(40);
    const int32_t w = check->width, h = check->height;
    const int32_t left = td->windowOrigin[0], right = td->windowOrigin[0] + td->windowSize[0];
    const int32_t top = td->windowOrigin[1], bottom = td->windowOrigin[1] + td->windowSize[1];
    uint8_t* mask = check->mask->getData();
    auto passes = [&](int32_t x, int32_t y) { return check->contains(x, y) && test(seed, check->texel(x, y), t); };
    // Graded coverage: the first two bytes as a 16-bit value against the tolerance.
    auto coverage = [&](int32_t x, int32_t y) -> uint8_t {
        if (mSolid || mTolerance == 1.0f || check->bytesPerTexel < 2)
            return 255;
        const float H = 1.0f - mTolerance;
        const float I = std::clamp(H + 0.1f, 0.0f, 1.0f);
        const float k = I == H ? 1.0f : 1.0f / (I - H);
        const uint8_t* c = check->texel(x, y);
        const float value = (float)((uint32_t)c[0] | ((uint32_t)c[1] << 8)) / 65535.0f;
        const float P = std::clamp((value - H) * k, 0.0f, 1.0f);
        return (uint8_t)std::min(255.0f, std::max(0.0f, (1.0f - (1.0f - P) * (1.0f - P)) * 255.0f));
    };
    std::vector<std::pair<int32_t, int32_t>> work;
    for (const UDIMPixel& s : seeds)
        if (td->bufferContains(s.x, s.y) && td->doneAt(s.x, s.y) != 255)
            work.push_back({s.x, s.y});
    while (!work.empty()) {
        const auto [x, y] = work.back();
        work.pop_back();
        if (td->doneAt(x, y) == 255)
            continue;
        // The walk to the left ends in one of three ways. Past the window or outside the triangle,
        // the texel is noted as a border texel for the neighbour on that side; at a texel that
        // fails the test nothing is noted, since the fill itself ends there.
        int32_t cx = x;
        int32_t spanStart = left;
        for (;; --cx) {
            if (cx < left) {
                edges[td->whichSide(cx, y)].push_back({cx, y});
                spanStart = left;
                break;
            }
            if (td->triContainsPixel(cx, y)) {
                if (passes(cx, y))
                    continue;
                spanStart = cx + 1;
                break;
            }
            edges[td->whichSide(cx, y)].push_back({cx, y});
            // Marked as done so that another span of this triangle does not note the same outside
            // texel again from here.
            td->doneAt(cx, y) = 255;
            spanStart = cx + 1;
            break;
        }
        bool above = false, below = false;
        for (cx = spanStart;; ++cx) {
            if (cx >= right) {
                edges[td->whichSide(cx, y)].push_back({cx, y});
                break;
            }
            if (mChecks <= 0)
                break;
            // Counts down a budget for the whole 3D fill, not for one triangle; at zero the spans
            // stop.
            --mChecks;
            if (!td->triContainsPixel(cx, y)) {
                if (td->doneAt(cx, y) != 255) {
                    edges[td->whichSideF(cx, y)].push_back({cx, y});
                    td->doneAt(cx, y) = 255;
                }
                break;
            }
            if (!passes(cx, y))
                break;
            td->doneAt(cx, y) = 255;
            mask[(size_t)y * w + cx] = coverage(cx, y);
            const int32_t ya = y - 1;
            // The row is compared with the window before triContainsPixel, which indexes its cache
            // unchecked. Rows outside the window or the triangle go to the border lists instead.
            if (ya >= top && td->triContainsPixel(cx, ya)) {
                const bool ok = passes(cx, ya);
                if (!above && ok) {
                    work.push_back({cx, ya});
                    above = true;
                } else if (above && y > 0 && !ok) {
                    above = false;
                }
            } else {
                edges[td->whichSide(cx, ya)].push_back({cx, ya});
            }
            const int32_t yb = y + 1;
            if (yb < bottom && yb < h && td->triContainsPixel(cx, yb)) {
                const bool ok = passes(cx, yb);
                if (!below && ok) {
                    work.push_back({cx, yb});
                    below = true;
                } else if (below && !ok) {
                    below = false;
                }
            } else {
                edges[td->whichSide(cx, yb)].push_back({cx, yb});
            }
        }
    }
    ++mFilledTriangles;
    // -1 marks a side with nothing to queue, and it stays for open edges and for neighbours
    // getTriMap refuses.
    for (int k = 0; k < 3; ++k)
        outputs[k].triangle = -1;
    TriNeighborData nb;
    if (!getNeighbors((uint64_t)triangle, nb))
        return;
    for (int k = 0; k < 3; ++k) {
        if (nb.neighbors[k] == TriNeighborData::kNone)
            continue;
        TriFloodData* other = getTriMap(nb.neighbors[k]);
        if (!other)
            continue;
        QueuedFill& out = outputs[k];
        out.triangle = (int32_t)nb.neighbors[k];
        out.seeds.reserve(edges[k].size());
        // Side k of the border lists belongs to neighbour k, so the numbering of whichSide and
        // getNeighbors has to stay the same.
        const bool adjacent = td->isUVAdjacent(*other) || edges[k].empty();
        for (const auto& [ex, ey] : edges[k]) {
            // A texel past the tile's edges has no index of its own (a linear
            // index would name the next row): it only travels through the surface.
            const bool inImage = ex >= 0 && ey >= 0 && ex < w && ey < h;
            if (adjacent) {
                if (inImage && other->bufferContains(ex, ey))
                    out.seeds.push_back(UDIMPixel{other->tile, ex, ey});
                continue;
            }
            int32_t ox = 0, oy = 0;
            // Across a seam the texel is carried over by its position on the surface. One that
            // finds no texel in the neighbour is counted and dropped, and the other seeds still go
            // on.
            if (!td->wrapPixelToTri(ex, ey, *other, ox, oy) || ox >= other->imageSize[0] || oy >= other->imageSize[1]) {
                ++mSeamMisses;
                continue;
            }
            out.seeds.push_back(UDIMPixel{other->tile, ox, oy});
        }
    }
}

} // namespace qorv
