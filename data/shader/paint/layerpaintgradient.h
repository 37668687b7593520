#ifndef LAYERPAINTGRADIENT_H
#define LAYERPAINTGRADIENT_H
// What the gradient passes share: the shape of the gradient and how it is laid over the
// texel the tile showed when the gradient began.
//
// Shape, for a point p and a gradient from s to e, with L = |e - s|, d = (e - s) / L:
//   a = dot(p - s, d) / L,  b = dot(p - s, (d.y, -d.x)) / L
//   mode 0 linear t = a, 1 radial sqrt(a^2 + b^2), 2 reflected |a|, 3 diamond |a| + |b|,
//   4 knurled max(|a|, |b|); a t that is no number (too far off) is 1;
//   t' = clamp(t, 0, 1) * max(scale, 0), past 1 repeating: t' - (ceil(t') - 1);
//   v = clamp(0.5 + (t' - 0.5) * contrast, 0, 1) (0 when no number), 1 - v when inverted.
// Ends closer than 1e-6 measure along (1, 0) in lengths of 1e-6.
//
// Stencil: the gradient is laid through the screen stencil of the gradient tool's brush
// (stencil.h) at the texel's view position "uViewProjectionMatrix" p (p the world position
// in 3D, (u, v, 0, 1) in the layout's UV in 2D); where that position is behind the eye
// the stencil lets everything pass.
//
// Lay: the table holds 512 entries from v = 0 to 1 (colour in rgb, opacity in a) and is
// read with linear interpolation between neighbours; k = opacity * selection * weight,
// clamped to 0..1. Wide targets take the colour "over" the source in straight alpha, and
// so do two-channel ones (value, alpha: uNarrowTarget 2), their value standing for the
// colour's red; one-channel ones move toward the colour by k. k = 0 keeps the source
// exactly.

#include "stencil.h"

USE_TEXTURE2D(tTargetCopy);
USE_TEXTURE2D(tSelectionMask);

vec4 uGradientTable[512];
int uGradientMode;
vec2 uTileValues;
float uContrast;
int uInvertEffect;
int uNarrowTarget;
// 0: nothing is selected apart, every texel takes the gradient.
int uHasSelection;
mat4 uViewProjectionMatrix;

bool gradientFinite(float x) { return !(isnan(x) || isinf(x)); }

float gradientValue(vec2 p, vec2 s, vec2 e)
{
    if (!gradientFinite(p.x) || !gradientFinite(p.y))
        return 0.0;
    vec2 d = e - s;
    float len = length(d);
    if (!(len >= 1e-6) || !gradientFinite(len)) {
        d = vec2(1.0, 0.0);
        len = 1e-6;
    } else {
        d = d / len;
    }
    vec2 o = p - s;
    float a = dot(o, d) / len;
    float b = (o.x * d.y - o.y * d.x) / len;
    float t = a;
    if (uGradientMode == 1)
        t = sqrt(a * a + b * b);
    else if (uGradientMode == 2)
        t = abs(a);
    else if (uGradientMode == 3)
        t = abs(a) + abs(b);
    else if (uGradientMode == 4)
        t = max(abs(a), abs(b));
    if (!gradientFinite(t))
        t = 1.0;
    float scaled = clamp(t, 0.0, 1.0) * max(uTileValues.x, 0.0);
    if (scaled > 1.0)
        scaled -= ceil(scaled) - 1.0;
    float v = clamp(0.5 + (scaled - 0.5) * uContrast, 0.0, 1.0);
    if (!gradientFinite(v))
        v = 0.0;
    return uInvertEffect != 0 ? 1.0 - v : v;
}

vec4 gradientTable(float v)
{
    float f = clamp(v, 0.0, 1.0) * 511.0;
    int lo = min((int)f, 511);
    int hi = min(lo + 1, 511);
    float w = f - (float)lo;
    return uGradientTable[lo] * (1.0 - w) + uGradientTable[hi] * w;
}

float gradientStencil(vec4 p)
{
    vec4 clip = mul(uViewProjectionMatrix, p);
    if (!(clip.w > 0.0))
        return 1.0;
    return stencilAt(clip.xy / clip.w);
}

// The texel at `pixel` of the pre-gradient copy with the gradient value `v` laid over it
// at `weight` (culling), through the selection.
vec4 gradientLay(int2 pixel, float v, float weight)
{
    vec4 stored = tTargetCopy.Load(int3(pixel, 0));
    vec4 entry = gradientTable(v);
    float selected = uHasSelection != 0 ? clamp(tSelectionMask.Load(int3(pixel, 0)).r, 0.0, 1.0) : 1.0;
    float k = clamp(entry.a * selected * weight, 0.0, 1.0);
    if (!(k > 0.0))
        return stored;
    if (uNarrowTarget == 1)
        return stored + (vec4(entry.rgb, 1.0) - stored) * k;
    vec4 source = uNarrowTarget == 2 ? vec4(stored.r, stored.r, stored.r, stored.g) : stored;
    float kept = source.a * (1.0 - k);
    float alpha = k + kept;
    vec3 colour = (entry.rgb * k + source.rgb * kept) / alpha;
    return uNarrowTarget == 2 ? vec4(colour.r, alpha, 0.0, 1.0) : vec4(colour, alpha);
}

#endif
