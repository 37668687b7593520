#pragma once
// The texel arithmetic the clone and smudge share on the CPU: what lies at a point
// between texels, and a copy mixed into a texel. Pixels are RGBA floats with straight
// alpha; both work on premultiplied colours, so transparent texels bring no colour of
// their own.

#include <algorithm>
#include <vector>

namespace qorv::transfer_texels {

// The premultiplied colour and alpha at (x, y) in texels (texel centres at whole
// numbers), between the four texels round it; (x, y) must lie within the pixels.
inline void samplePremultiplied(const std::vector<float>& rgba, int width, int height, float x, float y, float out[4])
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
        const float* p = &rgba[(size_t(ys[k]) * size_t(width) + size_t(xs[k])) * 4];
        for (int i = 0; i < 3; ++i)
            out[i] += p[i] * p[3] * ws[k];
        out[3] += p[3] * ws[k];
    }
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
