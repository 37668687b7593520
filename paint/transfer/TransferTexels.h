#pragma once
// The texel arithmetic the clone and smudge share on the CPU: what lies at a point
// between texels, and a copy mixed into a texel. Pixels are RGBA floats with straight
// alpha; both work on premultiplied colours, so transparent texels bring no colour of
// their own.

#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qorv::transfer_texels {

// The premultiplied colour and alpha at (x, y) in texels (texel centres at whole
// numbers), between the four texels round it, each tap's texel as `pick` (tx, ty by
// reference) leaves it; (x, y) must lie within the pixels.
template <typename Pick>
inline void samplePremultipliedTaps(const std::vector<float>& rgba, int width, int height, float x, float y,
                                    Pick&& pick, float out[4])
{
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const int xs[4] = {x0, x1, x0, x1};
    const int ys[4] = {y0, y0, y1, y1};
    const float ws[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    for (int k = 0; k < 4; ++k) {
        int tx = xs[k], ty = ys[k];
        pick(tx, ty);
        const float* p = &rgba[(size_t(ty) * size_t(width) + size_t(tx)) * 4];
        for (int i = 0; i < 3; ++i)
            out[i] += p[i] * p[3] * ws[k];
        out[3] += p[3] * ws[k];
    }
}

// The four texels round (x, y) as they are.
inline void samplePremultiplied(const std::vector<float>& rgba, int width, int height, float x, float y, float out[4])
{
    samplePremultipliedTaps(rgba, width, height, x, y, [](int&, int&) {}, out);
}

// As samplePremultiplied, where a UV seam may run: `across` (texture coordinate of a
// texel's centre, relative to the pixels' tile -> where the surface there lies, false
// when it cannot tell) says where each of the four texels' centres lies on the surface.
// A texel the surface does not reach there (beside an island's edge, the surface going on
// elsewhere in the texture) gives way to the texel the surface lies in, when that lies
// within the pixels; so what is read beside a seam is the paint across it.
template <typename Across>
inline void samplePremultipliedAcross(const std::vector<float>& rgba, int width, int height, float x, float y,
                                      Across&& across, float out[4])
{
    samplePremultipliedTaps(rgba, width, height, x, y, [&](int& tx, int& ty) {
        const vec2 centre((float(tx) + 0.5f) / float(width), (float(ty) + 0.5f) / float(height));
        vec2 lies;
        if (across(centre, lies) && (std::fabs(lies.x - centre.x) * float(width) > 0.5f ||
                                     std::fabs(lies.y - centre.y) * float(height) > 0.5f)) {
            const float lx = std::floor(lies.x * float(width)), ly = std::floor(lies.y * float(height));
            if (lx >= 0.0f && ly >= 0.0f && lx < float(width) && ly < float(height))
                tx = int(lx), ty = int(ly);
        }
    }, out);
}

// The pixels of another tile of the same size (null: that tile has none).
using TilePixels = std::function<const std::vector<float>*(const UDIMTile& tile)>;

// As samplePremultiplied at texel coordinates (x, y) of `tile`'s grid that may lie past
// its texel centres (within one tile of it): each tap beyond the tile is read from the
// tile it lies in (`others`), one on a tile without pixels from `own`'s nearest texel.
// False when no tap reached another tile's pixels (what lies there is unknown).
inline bool samplePremultipliedAcrossTiles(const std::vector<float>& own, int width, int height, const UDIMTile& tile,
                                           double x, double y, const TilePixels& others, float out[4])
{
    if (!others || width < 1 || height < 1 || !std::isfinite(x) || !std::isfinite(y) || x < -double(width) ||
        y < -double(height) || x > 2.0 * double(width) || y > 2.0 * double(height))
        return false;
    const size_t texels = size_t(width) * size_t(height);
    const auto texel = [&](int tx, int ty) -> const float* {
        const int cx = tx < 0 ? -1 : tx >= width ? 1 : 0, cy = ty < 0 ? -1 : ty >= height ? 1 : 0;
        const std::vector<float>* pixels = &own;
        if (cx != 0 || cy != 0) {
            const UDIMTile there{tile.u + cx, tile.v + cy};
            pixels = there.u >= 0 && there.v >= 0 ? others(there) : nullptr;
        }
        if (!pixels || pixels->size() < texels * 4)
            return nullptr;
        return &(*pixels)[(size_t(ty - cy * height) * size_t(width) + size_t(tx - cx * width)) * 4];
    };
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const int x0 = int(fx0), y0 = int(fy0);
    const float fx = float(x - fx0), fy = float(y - fy0);
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1};
    const int ys[4] = {y0, y0, y0 + 1, y0 + 1};
    const float ws[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    bool reached = false;
    for (int k = 0; k < 4; ++k) {
        const float* p = texel(xs[k], ys[k]);
        reached = reached || (p && (xs[k] < 0 || ys[k] < 0 || xs[k] >= width || ys[k] >= height));
        if (!p)
            p = texel(std::clamp(xs[k], 0, width - 1), std::clamp(ys[k], 0, height - 1));
        if (!p)
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] += p[i] * p[3] * ws[k];
        out[3] += p[3] * ws[k];
    }
    return reached;
}

// As samplePremultiplied at texel coordinates (x, y) anywhere, on one tile that repeats
// over every UV cell (the meshes show it in each): past an edge lies the tile's opposite
// side, so every tap is taken round into the tile. False (out untouched) when the pixels
// are too few or (x, y) is not finite.
inline bool samplePremultipliedRepeating(const std::vector<float>& rgba, int width, int height, double x, double y,
                                         float out[4])
{
    if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4 || !std::isfinite(x) ||
        !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
        return false;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = float(x - fx0), fy = float(y - fy0);
    const auto round = [](double t, int n) {
        const double r = std::fmod(t, double(n));
        return int(r < 0.0 ? r + double(n) : r) % n;
    };
    const int x0 = round(fx0, width), y0 = round(fy0, height);
    const int xs[4] = {x0, (x0 + 1) % width, x0, (x0 + 1) % width};
    const int ys[4] = {y0, y0, (y0 + 1) % height, (y0 + 1) % height};
    const float ws[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float* p = &rgba[(size_t(ys[k]) * size_t(width) + size_t(xs[k])) * 4];
        for (int i = 0; i < 3; ++i)
            out[i] += p[i] * p[3] * ws[k];
        out[3] += p[3] * ws[k];
    }
    return true;
}

// What a read at texel coordinates (x, y) past `tile`'s texel centres takes: on one
// repeating tile the tile's opposite side, else the tile it lies in (see above). False
// when nothing there is known.
inline bool samplePremultipliedBeyond(const std::vector<float>& own, int width, int height, const UDIMTile& tile,
                                      double x, double y, const TilePixels& others, bool repeats, float out[4])
{
    return repeats ? samplePremultipliedRepeating(own, width, height, x, y, out)
                   : samplePremultipliedAcrossTiles(own, width, height, tile, x, y, others, out);
}

// Mixes the texel `p` (straight alpha) towards the premultiplied `source` by k. With
// `over` the source is laid over the texel instead (as the Standard blend lays a layer):
// it keeps 1 - k a of itself rather than 1 - k, so a transparent source leaves it as it is.
inline void mixPremultiplied(float* p, const float source[4], float k, bool over = false)
{
    const float kept = over ? 1.0f - k * std::clamp(source[3], 0.0f, 1.0f) : 1.0f - k;
    const float alpha = p[3] * kept + source[3] * k;
    if (alpha > 0.0f)
        for (int i = 0; i < 3; ++i)
            p[i] = (p[i] * p[3] * kept + source[i] * k) / alpha;
    p[3] = alpha;
}

}  // namespace qorv::transfer_texels
