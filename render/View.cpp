/*
 * Turns the camera fields into projection and view matrices, pixel positions, world rays and a
 * hash. Matrices are column-major and multiply column vectors, so elements 12 to 14 hold a
 * translation. The two push methods each leave one matrix on their stack for the caller to pop,
 * while project pushes both, combines them and pops them itself. project honours the aspect
 * override and the crop; unproject works from width and height alone, so the two are inverses only
 * when neither is in use.
 */
#include "render/View.h"

#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

constexpr float kDegToRad = 0.017453292519943295f;

// Makes `mode` the active stack for the life of the object, then restores the old one.
class ActiveStack {
public:
    // The old mode is read in the initialiser, before setMode replaces it.
    explicit ActiveStack(int mode) : mPrevious(rux::Mat::getMode()) { rux::Mat::setMode(mode); }
    ~ActiveStack() { rux::Mat::setMode(mPrevious); }

private:
    int mPrevious;
};

// top = c * top: a clip-space transform applied after the projection.
void premultiplyTop(const float* c)
{
    float out[16];
    rux::Mat::multiply(c, rux::Mat::getProjection(), out);
    // load writes to the active stack, so the projection stack must be active when this helper
    // runs, as it is in pushProjectionMatrix.
    rux::Mat::load(out);
}

void viewAffineInverse(const matrix& t, float* out)
{
    // The full inverse: right for rotations with scale or shear as well.
    float inv[16];
    // A transform without an inverse, such as one with a zero scale, falls back to identity: the
    // view then acts as a camera at the origin looking along negative z.
    if (!rux::Mat::invert(t.m, inv)) {
        memcpy(out, rux::Mat::sIdentity.m, sizeof(inv));
        return;
    }
    memcpy(out, inv, sizeof(inv));
}

}  // namespace

float View::getAspectRatio() const
{
    return aspect > 0.0f ? aspect : float(width) / float(height ? height : 1);
}

// The order is lens, then crop, then jitter. Because jitter is applied last, the crop scale does
// not enlarge it: half a pixel stays half a pixel of the output.
void View::pushProjectionMatrix(float depthParam, float jitterX, float jitterY) const
{
    ActiveStack active(rux::Mat::PROJECTION);
    // This entry stays on the stack after return; the guard above restores only the active mode.
    rux::Mat::push();
    const float a = getAspectRatio();
    const float n = nearPlane * nearScale;
    if (isOrthographic()) {
        const float h = orthoHeight * 0.5f;
        const float w = a * h;
        const float depth = farPlane - n;
        // The depth parameter is given relative to the depth range; an empty range passes 0
        // instead of dividing by zero.
        rux::Mat::loadOrtho(-w, w, -h, h, n, farPlane, depth != 0.0f ? depthParam / depth : 0.0f);
    } else {
        rux::Mat::loadPerspectiveInfinite(fieldOfView, a, std::max(n, kMinNear), depthParam);
    }
    // With y scale 4 and offset 0.5, element 13 is 2, so clip y becomes 4y + 2w; after the divide
    // that is (y/w + 0.5) * 4. The neutral crop skips the multiplication.
    if (cropScale[0] != 1.0f || cropScale[1] != 1.0f || cropOffset[0] != 0.0f || cropOffset[1] != 0.0f) {
        // p' = (p + offset) * scale in normalised device coordinates: in clip space the
        // offset is multiplied by w.
        float crop[16] = {cropScale[0], 0, 0, 0, 0, cropScale[1], 0, 0, 0, 0, 1, 0,
                          cropOffset[0] * cropScale[0], cropOffset[1] * cropScale[1], 0, 1};
        premultiplyTop(crop);
    }
    if (jitterX != 0.0f || jitterY != 0.0f) {
        float j[2];
        getJitter(jitterX, jitterY, j);
        float jitter[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, j[0], j[1], 0, 1};
        premultiplyTop(jitter);
    }
}

void View::pushViewMatrix() const
{
    ActiveStack active(rux::Mat::VIEW);
    float inv[16];
    viewAffineInverse(transform, inv);
    rux::Mat::push();
    rux::Mat::load(inv);
}

vec4 View::project(const vec4& p) const
{
    // No jitter here, so the result is the stable pixel position even when the image itself is
    // rendered jittered.
    pushProjectionMatrix(0.0f, 0.0f, 0.0f);
    pushViewMatrix();
    float vp[16];
    rux::Mat::multiply(rux::Mat::getProjection(), rux::Mat::getView(), vp);
    {
        // Each push restored the earlier mode, so each pop has to select its own stack again.
        ActiveStack a(rux::Mat::VIEW);
        rux::Mat::pop();
    }
    {
        ActiveStack a(rux::Mat::PROJECTION);
        rux::Mat::pop();
    }
    float c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = vp[r] * p.x + vp[4 + r] * p.y + vp[8 + r] * p.z + vp[12 + r] * p.w;
    const float w = c[3];
    // A point with w = 0 comes out at the image centre with depth 0. In perspective, points behind
    // the camera have negative w and still get a pixel, so callers must test the returned w.
    const float iw = w != 0.0f ? 1.0f / w : 0.0f;
    return vec4((c[0] * iw * 0.5f + 0.5f) * float(width), (c[1] * iw * 0.5f + 0.5f) * float(height), c[2] * iw, w);
}

void View::unproject(float* out, float x, float y) const
{
    const float fw = float(width ? width : 1);
    const float fh = float(height ? height : 1);
    const matrix& t = transform;
    if (!isOrthographic()) {
        const float r = std::tan(fieldOfView * 0.5f * kDegToRad);
        const float a = fw / fh;
        // For a 100 x 100 image at 45 degrees, pixel (100, 50) gives (0.414, 0, -1), which
        // normalises to (0.383, 0, -0.924) for an unrotated camera.
        const float d[3] = {(2.0f * x / fw - 1.0f) * a * r, (2.0f * y / fh - 1.0f) * r, -1.0f};
        float w[3];
        // Only the axes are applied, not the position, because the result is a direction.
        for (int k = 0; k < 3; ++k)
            w[k] = d[0] * t[k] + d[1] * t[4 + k] + d[2] * t[8 + k];
        const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int k = 0; k < 3; ++k)
            out[k] = len > 0.0f ? w[k] / len : w[k];
        return;
    }
    // The inverse of the orthographic projection (aspect width / height, no depth
    // parameter) takes the pixel back to view space on the near plane.
    float proj[16];
    {
        // The stack is borrowed to build the matrix; push and pop keep the caller's projection
        // intact.
        ActiveStack active(rux::Mat::PROJECTION);
        rux::Mat::push();
        const float h = orthoHeight * 0.5f;
        const float hw = fw / fh * h;
        rux::Mat::loadOrtho(-hw, hw, -h, h, nearPlane * nearScale, farPlane, 0.0f);
        memcpy(proj, rux::Mat::getProjection(), sizeof(proj));
        rux::Mat::pop();
    }
    float inv[16];
    if (!rux::Mat::invert(proj, inv))
        memcpy(inv, rux::Mat::sIdentity.m, sizeof(inv));
    const float ndc[4] = {2.0f * x / fw - 1.0f, 2.0f * y / fh - 1.0f, 0.0f, 1.0f};
    float v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = inv[r] * ndc[0] + inv[4 + r] * ndc[1] + inv[8 + r] * ndc[2] + inv[12 + r] * ndc[3];
    const float iw = v[3] != 0.0f ? 1.0f / v[3] : 1.0f;
    // Unlike the perspective branch, this adds the camera position, since the result is a point.
    for (int k = 0; k < 3; ++k)
        out[k] = (v[0] * t[k] + v[1] * t[4 + k] + v[2] * t[8 + k]) * iw + t[12 + k];
}

// At 45 degrees this gives 24 / (2 * 0.4142) = 28.97 mm.
float View::getFocalLength(float fov) const
{
    const float f = fov == 0.0f ? fieldOfView : fov;
    return 24.0f / (2.0f * std::tan(f * 0.5f * kDegToRad));
}

// Inverts getFocalLength: 50 mm gives 2 * atan(0.24), about 26.99 degrees.
void View::setFocalLength(float mm)
{
    fieldOfView = 2.0f * std::atan(24.0f / (2.0f * mm)) / kDegToRad;
}

void View::getJitter(float jx, float jy, float out[2]) const
{
    // Device coordinates span 2 across the image, so one pixel is 2 / width: half a pixel of 100
    // gives 0.01.
    out[0] = 2.0f * jx / float(width ? width : 1);
    out[1] = 2.0f * jy / float(height ? height : 1);
}

void View::getBasis(vec4& right, vec4& up) const
{
    // A view that renders part of an image uses the whole image's height, so every part gets the
    // same pixel size.
    const float h = float(fullHeight ? fullHeight : height);
    // At 45 degrees and 100 pixels this is 0.828 / 100 = 0.00828. The same step serves both axes,
    // so pixels are taken as square.
    const float s = 2.0f * std::tan(fieldOfView * 0.5f * kDegToRad) / (h > 0.0f ? h : 1.0f);
    right = vec4(transform[0] * s, transform[1] * s, transform[2] * s, transform[3] * s);
    up = vec4(transform[4] * s, transform[5] * s, transform[6] * s, transform[7] * s);
}

void View::computeTiledNoise(unsigned tileWidth, unsigned tileHeight, unsigned seed, float out[4]) const
{
    // Two steps of a linear congruential generator, wrapping at 32 bits; the same seed repeats the
    // same offsets. The upper 16 bits are used because the low bits of such a generator repeat
    // quickly. Seed 0 gives 38 / 65536 for u1, an x offset of about 0.019 pixels at width 64.
    // Offsets stay below half the image size.
    const uint32_t r1 = uint32_t(seed) * 214013u + 2531011u;
    const uint32_t r2 = r1 * 214013u + 2531011u;
    const float u1 = float(r1 >> 16) / 65536.0f;
    const float u2 = float(r2 >> 16) / 65536.0f;
    out[0] = float(width) / float(tileWidth ? tileWidth : 1);
    out[1] = float(height) / float(tileHeight ? tileHeight : 1);
    out[2] = 0.5f * u1 * float(width);
    out[3] = 0.5f * u2 * float(height);
}

void View::copyDimensionsFrom(const View& other)
{
    width = other.width;
    height = other.height;
    fullWidth = other.fullWidth;
    fullHeight = other.fullHeight;
    cropOffset[0] = other.cropOffset[0];
    cropOffset[1] = other.cropOffset[1];
    cropScale[0] = other.cropScale[0];
    cropScale[1] = other.cropScale[1];
    aspect = other.aspect;
    pixelScale = other.pixelScale;
}

uint64_t View::getHash() const
{
    constexpr uint64_t kPrime = 0x100000001b3ull;
    // Started as if one zero byte had been hashed already.
    uint64_t h = 0xcbf29ce484222325ull * kPrime;
    // FNV-1a over raw bytes, so 0.0 and -0.0 hash differently. Fields are fed one by one to keep
    // the excluded ones out, and their order is part of the result: reordering the calls changes
    // every hash.
    auto feed = [&h](const void* data, size_t size) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= uint64_t(b[i]);
            h *= kPrime;
        }
    };
    feed(&width, sizeof(width));
    feed(&height, sizeof(height));
    feed(&fieldOfView, sizeof(fieldOfView));
    feed(&aspect, sizeof(aspect));
    feed(&nearPlane, sizeof(nearPlane));
    feed(&nearScale, sizeof(nearScale));
    feed(&orthoHeight, sizeof(orthoHeight));
    feed(&projection, sizeof(projection));
    feed(transform.m, sizeof(transform.m));
    feed(cropScale, sizeof(cropScale));
    feed(cropOffset, sizeof(cropOffset));
    return h;
}

}  // namespace qorv
