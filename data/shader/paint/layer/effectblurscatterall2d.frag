// The plain blur: a Gaussian of sigma uBlurSigma texels along uBlurDirection (one axis
// a pass), over taps within 3 sigma spaced uBlurStride texels apart, clamped at the
// tile's edges. With PREPASS the sum is written as it is (the first axis); without, it
// is the blurred content blended over the backing (the second axis).
// BLUR_ACROSS_TILES: taps beyond the tile's first texel along the axis read the
// neighbouring tile tBlurBefore (its texel one tile size further on), beyond the last
// tBlurAfter, where uBlurHasBefore / uBlurHasAfter say the neighbour exists (both the
// tile's size); the other axis and missing neighbours clamp as before.
// SCATTER_MASK: each tap is weighed by tScatterMask's red at its texel as well (the
// first axis reads the scatter mask, the second the mask blurred along x), so the two
// passes give the mean over the texels the mask lets through; where it lets none
// through the plain mean stays.
// BLUR_DOWNSAMPLE: the target is half the source's size: each texel the mean of its
// 2 x 2 source texels (no blur). BLUR_UPSAMPLE: the source is half the target's size,
// read bilinearly at the texel (edges clamped), then blended as the last pass.
// BLUR_NORMALS (the Normal channel, effectblurscatternormalsall.frag): the texels hold
// unit vectors stored as n / 2 + 0.5; an average of them is shorter, so the last pass
// makes the blurred vector unit length again (a vector that averages out to nothing
// keeps the blur's value).
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
#ifdef BLUR_ACROSS_TILES
USE_TEXTURE2D_NOSAMPLER(tBlurBefore);
USE_TEXTURE2D_NOSAMPLER(tBlurAfter);
int uBlurHasBefore;
int uBlurHasAfter;
#endif
#ifdef SCATTER_MASK
USE_TEXTURE2D_NOSAMPLER(tScatterMask);
#endif

float uBlurSigma;
int2 uBlurDirection;
int uBlurReach;
int uBlurStride;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    uint w, h;
    tTexture.GetDimensions(w, h);
    int2 last = int2((int)w - 1, (int)h - 1);
    int2 centre = clamp(int2(floor(vTexCoord * vec2((float)w, (float)h))), int2(0, 0), last);
#if defined(BLUR_DOWNSAMPLE)
    int2 base = min(int2(floor(vTexCoord * vec2((float)w, (float)h) * 0.5)) * 2, last);
    vec4 content = 0.25 * (tTexture.Load(int3(base, 0)) + tTexture.Load(int3(min(base + int2(1, 0), last), 0)) +
                           tTexture.Load(int3(min(base + int2(0, 1), last), 0)) +
                           tTexture.Load(int3(min(base + int2(1, 1), last), 0)));
#elif defined(BLUR_UPSAMPLE)
    vec2 at = vTexCoord * vec2((float)w, (float)h) - 0.5;
    int2 i0 = int2(floor(at));
    vec2 f = at - vec2(i0);
    int2 a = clamp(i0, int2(0, 0), last), b = clamp(i0 + int2(1, 1), int2(0, 0), last);
    vec4 content = lerp(lerp(tTexture.Load(int3(a.x, a.y, 0)), tTexture.Load(int3(b.x, a.y, 0)), f.x),
                        lerp(tTexture.Load(int3(a.x, b.y, 0)), tTexture.Load(int3(b.x, b.y, 0)), f.x), f.y);
#else
    float sigma = max(uBlurSigma, 1e-3);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float weights = 0.0;
#ifdef SCATTER_MASK
    vec4 maskedSum = vec4(0.0, 0.0, 0.0, 0.0);
    float maskedWeights = 0.0;
#endif
    for (int i = -uBlurReach; i <= uBlurReach; i += uBlurStride) {
        float g = exp(-(float)(i * i) / (2.0 * sigma * sigma));
        int2 r = centre + uBlurDirection * i;
        int2 q = clamp(r, int2(0, 0), last);
#ifdef BLUR_ACROSS_TILES
        int along = r.x * uBlurDirection.x + r.y * uBlurDirection.y;
        int extent = (int)w * uBlurDirection.x + (int)h * uBlurDirection.y;
        if (along < 0 && uBlurHasBefore != 0)
            sum += g * tBlurBefore.Load(int3(clamp(r + uBlurDirection * extent, int2(0, 0), last), 0));
        else if (along >= extent && uBlurHasAfter != 0)
            sum += g * tBlurAfter.Load(int3(clamp(r - uBlurDirection * extent, int2(0, 0), last), 0));
        else
            sum += g * tTexture.Load(int3(q, 0));
#else
        sum += g * tTexture.Load(int3(q, 0));
#endif
        weights += g;
#ifdef SCATTER_MASK
        float m = saturate(tScatterMask.Load(int3(q, 0)).r);
        maskedSum += g * m * tTexture.Load(int3(q, 0));
        maskedWeights += g * m;
#endif
    }
    vec4 content = sum / max(weights, 1e-6);
#ifdef SCATTER_MASK
    if (maskedWeights > 1e-4 * weights)
        content = maskedSum / maskedWeights;
#endif
#endif  // the blur's taps
#if defined(BLUR_NORMALS) && !defined(PREPASS)
    float3 n = content.xyz * 2.0 - 1.0;
    float length2 = dot(n, n);
    if (length2 > 1e-8)
        content.xyz = n * rsqrt(length2) * 0.5 + 0.5;
#endif
#ifdef PREPASS
    OUT_COLOR0 = content;
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), layerStoredToColor(content), layerWeight(p)));
#endif
}
