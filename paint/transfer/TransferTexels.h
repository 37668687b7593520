#pragma once
// The texel arithmetic the clone and smudge share on the CPU: what lies at a point
// between texels, and a copy mixed into a texel. Pixels are RGBA floats with straight
// alpha; both work on premultiplied colours, so transparent texels bring no colour of
// their own.

#include "core/Vector.h"

#include <algorithm>
#include <cmath>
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

// Mixes the texel `p` (straight alpha) towards the premultiplied `source` by k.
inline void mixPremultiplied(float* p, const float source[4], float k)
{
    const float alpha = p[3] * (1.0f - k) + source[3] * k;
    if (alpha > 0.0f)
        for (int i = 0; i < 3; ++i)
            p[i] = (p[i] * p[3] * (1.0f - k) + source[i] * k) / alpha;
    p[3] = alpha;
}

}  // namespace qorv::transfer_texels
