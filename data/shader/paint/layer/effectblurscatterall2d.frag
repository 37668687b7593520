// The plain blur: a Gaussian of sigma uBlurSigma texels along uBlurDirection (one axis
// a pass), over taps within 3 sigma spaced uBlurStride texels apart, clamped at the
// tile's edges. With PREPASS the sum is written as it is (the first axis); without, it
// is the blurred content blended over the backing (the second axis).
// BLUR_ACROSS_TILES: every tap is read through the device's global table, the tiles'
// indices and sizes at their slots in uTextures / uTexturesSizes (slot u + v x
// uBlurColumns, this tile at uBlurTile). A tap beyond the tile's first or last texel
// along the axis reads the neighbouring tile on that side (u - 1 and u + 1 along x; v + 1
// above row 0 and v - 1 below the last row, as the tiles' rows run down v) at its texel
// one tile size further on, when the neighbour is in the table at this tile's size;
// otherwise it clamps to this tile's edge. Lanes on a border read other indices than
// their neighbours. A tile missing from the table reads tTexture, clamped. With
// SCATTER_MASK the tap's weight is the red of its tile's mask, uScatterMasks at the
// same slots (a tile without one lets everything through).
// SCATTER_MASK: each tap is weighed by tScatterMask's red at its texel as well (the
// first axis reads the scatter mask, the second the mask blurred along x), so the two
// passes give the mean over the texels the mask lets through; where it lets none
// through the plain mean stays.
// BLUR_DOWNSAMPLE: the target is half the source's size: each texel the mean of its
// 2 x 2 source texels (no blur). BLUR_UPSAMPLE: the source is half the target's size,
// read bilinearly at the texel (edges clamped), then blended as the last pass; with
// BLUR_ACROSS_TILES a read one texel beyond an edge takes the neighbouring tile's texel
// there (the corner tiles' too), so the tiles' borders scale up as one picture.
// BLUR_NORMALS (the Normal channel, effectblurscatternormalsall.frag): the texels hold
// unit vectors stored as n / 2 + 0.5; an average of them is shorter, so the last pass
// makes the blurred vector unit length again (a vector that averages out to nothing
// keeps the blur's value).
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
#ifdef BLUR_ACROSS_TILES
USE_GLOBAL_TEXTURE2D(gBlurTextures, 2);
int uTextures[256];
int uTexturesSizes[512];
#ifdef SCATTER_MASK
int uScatterMasks[256];
#endif
int2 uBlurTile;
int uBlurColumns;
#endif
#ifdef SCATTER_MASK
USE_TEXTURE2D_NOSAMPLER(tScatterMask);
#endif

float uBlurSigma;
int2 uBlurDirection;
int uBlurReach;
int uBlurStride;

#ifdef BLUR_ACROSS_TILES
// The slot of tile t when the table holds its texture at this tile's size, else -1.
int blurTileSlot(int2 t, int2 size)
{
    if (t.x < 0 || t.y < 0 || t.x >= min(uBlurColumns, 10))
        return -1;
    int slot = t.x + t.y * uBlurColumns;
    if (slot >= 256 || uTextures[slot] < 0)
        return -1;
    return uTexturesSizes[2 * slot] == size.x && uTexturesSizes[2 * slot + 1] == size.y ? slot : -1;
}

#ifdef BLUR_UPSAMPLE
// Texel q of this tile's grid, q up to one texel beyond its edges: beyond an edge the
// neighbouring tile's (v + 1 above row 0, v - 1 below the last row), this tile's edge
// texel when that tile is not in the table at this size.
vec4 blurLoadAcross(int2 q, int2 size, int2 last)
{
    int sx = q.x < 0 ? -1 : (q.x > last.x ? 1 : 0);
    int sy = q.y < 0 ? -1 : (q.y > last.y ? 1 : 0);
    if (sx != 0 || sy != 0) {
        int beyond = blurTileSlot(uBlurTile + int2(sx, -sy), size);
        if (beyond >= 0)
            return resourceByIndex(gBlurTextures, (uint)uTextures[beyond]).Load(int3(q - int2(sx * size.x, sy * size.y), 0));
    }
    return tTexture.Load(int3(clamp(q, int2(0, 0), last), 0));
}
#endif
#endif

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
#ifdef BLUR_ACROSS_TILES
    int2 size = int2((int)w, (int)h);
    int2 a = i0, b = i0 + int2(1, 1);
    vec4 content = lerp(lerp(blurLoadAcross(a, size, last), blurLoadAcross(int2(b.x, a.y), size, last), f.x),
                        lerp(blurLoadAcross(int2(a.x, b.y), size, last), blurLoadAcross(b, size, last), f.x), f.y);
#else
    int2 a = clamp(i0, int2(0, 0), last), b = clamp(i0 + int2(1, 1), int2(0, 0), last);
    vec4 content = lerp(lerp(tTexture.Load(int3(a.x, a.y, 0)), tTexture.Load(int3(b.x, a.y, 0)), f.x),
                        lerp(tTexture.Load(int3(a.x, b.y, 0)), tTexture.Load(int3(b.x, b.y, 0)), f.x), f.y);
#endif
#else
    float sigma = max(uBlurSigma, 1e-3);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float weights = 0.0;
#ifdef SCATTER_MASK
    vec4 maskedSum = vec4(0.0, 0.0, 0.0, 0.0);
    float maskedWeights = 0.0;
#endif
#ifdef BLUR_ACROSS_TILES
    int own = blurTileSlot(uBlurTile, int2((int)w, (int)h));
#endif
    for (int i = -uBlurReach; i <= uBlurReach; i += uBlurStride) {
        float g = exp(-(float)(i * i) / (2.0 * sigma * sigma));
        int2 r = centre + uBlurDirection * i;
        int2 q = clamp(r, int2(0, 0), last);
        vec4 t;
#ifdef BLUR_ACROSS_TILES
        int along = r.x * uBlurDirection.x + r.y * uBlurDirection.y;
        int extent = (int)w * uBlurDirection.x + (int)h * uBlurDirection.y;
        int side = along < 0 ? -1 : (along >= extent ? 1 : 0);
        int slot = own;
        if (side != 0) {
            int2 step = uBlurDirection.x != 0 ? int2(side, 0) : int2(0, -side);
            int beyond = blurTileSlot(uBlurTile + step, int2((int)w, (int)h));
            if (beyond >= 0) {
                slot = beyond;
                q = clamp(r - uBlurDirection * (extent * side), int2(0, 0), last);
            }
        }
        if (slot >= 0)
            t = resourceByIndex(gBlurTextures, (uint)uTextures[slot]).Load(int3(q, 0));
        else
            t = tTexture.Load(int3(q, 0));
#else
        t = tTexture.Load(int3(q, 0));
#endif
        sum += g * t;
        weights += g;
#ifdef SCATTER_MASK
        float m;
#ifdef BLUR_ACROSS_TILES
        // A neighbour without a mask lets all of it through.
        int maskIndex = -1;
        if (slot >= 0)
            maskIndex = uScatterMasks[slot];
        if (maskIndex >= 0)
            m = resourceByIndex(gBlurTextures, (uint)maskIndex).Load(int3(q, 0)).r;
        else if (slot == own)
            m = tScatterMask.Load(int3(q, 0)).r;
        else
            m = 1.0;
#else
        m = tScatterMask.Load(int3(q, 0)).r;
#endif
        m = saturate(m);
        maskedSum += g * m * t;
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
