// The decal: up to 16 copies of the decal box, each given as the three rows of its
// world-to-box transform. A surface point q in box space lies in the box when
// |q.x| and |q.y| are at most 0.5 and it is not in front of the box's front face
// (q.z at most -uDecalDepth.z, the negated offset); below the placement plane its
// weight is 1 down to uDecalDepth.x, falling linearly to 0 at uDecalDepth.y.
// Surfaces turned further from the box's third axis than the angle whose cosine is
// uDecalBackfaceCos get nothing. The alpha is the chosen component of tDecalAlpha at
// (q.x + 0.5, 0.5 - q.y) through the flip-book scale and bias (1 without an alpha
// texture), inverted and contrasted about 0.5 on request, then scaled by
// uDecalAlphaScale (the alpha's goal over the mask's mean, so the mask's mean lands on
// the goal; without a mask texture the goal is the alpha). The strongest copy wins:
//   out = (uDecalColor.rgb, alpha x weight), blended over the backing.
// The colour is uDecalColor (uDecalColorSource 0), tDecalColor read bilinearly at the
// strongest copy's box coordinates (1; through the flip-book when uDecalColorFramed),
// with the channel's adjustments as a fill lays its texture (surfacetextureadjust.h),
// or tDecalColor read where the texel lies in the tile (2: the surface's fill of the
// tile from its material, whose own alpha is its coverage and scales the decal's).
// With DECAL_STICKER (effectdecalsticker.vert) the box's x and y come from the sticker
// laid onto the surface instead of from the box transform.
#include "layerblend.h"
#include "surfacetextureadjust.h"

vec4 uDecalColor;
int uDecalCopies;
vec4 uDecalBox[48];
vec4 uDecalDepth;
float uDecalBackfaceCos;
vec4 uDecalFrames;
int uDecalHasAlpha;
int uDecalAlphaComponent;
int uDecalAlphaInvert;
float uDecalAlphaContrast;
float uDecalAlphaScale;
USE_TEXTURE2D_NOSAMPLER(tDecalAlpha);
int uDecalColorSource;
int uDecalColorFramed;
vec2 uDecalOutputSize;
USE_TEXTURE2D_NOSAMPLER(tDecalColor);

// Bilinear between the four nearest texels, edges clamped.
vec4 decalColorAt(vec2 uv)
{
    uint w, h;
    tDecalColor.GetDimensions(w, h);
    if (uDecalColorFramed != 0)
        uv = saturate(uv * uDecalFrames.xy + uDecalFrames.zw);
    vec2 f = saturate(uv) * vec2((float)w, (float)h) - 0.5;
    int2 lo = int2(floor(f));
    vec2 t = f - floor(f);
    int2 top = int2((int)w - 1, (int)h - 1);
    int2 a = clamp(lo, int2(0, 0), top), b = clamp(lo + int2(1, 1), int2(0, 0), top);
    vec4 c00 = tDecalColor.Load(int3(a.x, a.y, 0)), c10 = tDecalColor.Load(int3(b.x, a.y, 0));
    vec4 c01 = tDecalColor.Load(int3(a.x, b.y, 0)), c11 = tDecalColor.Load(int3(b.x, b.y, 0));
    return lerp(lerp(c00, c10, t.x), lerp(c01, c11, t.x), t.y);
}

float decalAlphaAt(vec2 uv)
{
    if (uDecalHasAlpha == 0)
        return saturate(uDecalAlphaScale);
    uint w, h;
    tDecalAlpha.GetDimensions(w, h);
    vec2 f = saturate(uv * uDecalFrames.xy + uDecalFrames.zw);
    int2 t = min(int2(f * vec2((float)w, (float)h)), int2((int)w - 1, (int)h - 1));
    vec4 texel = tDecalAlpha.Load(int3(t, 0));
    float a = uDecalAlphaComponent == 1 ? texel.g : uDecalAlphaComponent == 2 ? texel.b
            : uDecalAlphaComponent == 3 ? texel.a : texel.r;
    if (uDecalAlphaInvert != 0)
        a = 1.0 - a;
    return saturate(saturate((a - 0.5) * uDecalAlphaContrast + 0.5) * uDecalAlphaScale);
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 world = vec4(vWorldPosition, 1.0);
    float n = length(vWorldNormal);
    vec3 normal = n > 0.0 ? vWorldNormal / n : vec3(0.0, 0.0, 1.0);
    float coverage = 0.0;
    vec2 boxUV = vec2(0.5, 0.5);
#ifdef DECAL_STICKER
    // The sticker lies on the surface: no depth or facing test, one copy a draw.
    vec2 s = vWorldPosition.xy;
    boxUV = vec2(s.x + 0.5, 0.5 - s.y);
    if (abs(s.x) <= 0.5 && abs(s.y) <= 0.5)
        coverage = decalAlphaAt(boxUV);
#else
    for (int i = 0; i < uDecalCopies; ++i) {
        vec4 r0 = uDecalBox[3 * i], r1 = uDecalBox[3 * i + 1], r2 = uDecalBox[3 * i + 2];
        vec3 q = vec3(dot(r0, world), dot(r1, world), dot(r2, world));
        if (abs(q.x) > 0.5 || abs(q.y) > 0.5)
            continue;
        float along = length(r2.xyz);
        if (along > 0.0 && dot(normal, r2.xyz / along) < uDecalBackfaceCos)
            continue;
        if (q.z > -uDecalDepth.z)
            continue;
        float d = max(-q.z, 0.0);
        float weight = d <= uDecalDepth.x ? 1.0
                     : saturate((uDecalDepth.y - d) / max(uDecalDepth.y - uDecalDepth.x, 1e-6));
        vec2 uv = vec2(q.x + 0.5, 0.5 - q.y);
        float c = weight * decalAlphaAt(uv);
        if (c > coverage) {
            coverage = c;
            boxUV = uv;
        }
    }
#endif
    vec4 content = vec4(uDecalColor.rgb, coverage);
    if (uDecalColorSource == 1) {
        content.rgb = surfaceTextureAdjust(decalColorAt(boxUV)).rgb;
    } else if (uDecalColorSource == 2) {
        uint w, h;
        tDecalColor.GetDimensions(w, h);
        vec2 scale = vec2((float)w, (float)h) / max(uDecalOutputSize, vec2(1.0, 1.0));
        int2 t = min(int2(vec2(p) * scale), int2((int)w - 1, (int)h - 1));
        vec4 paint = tDecalColor.Load(int3(t, 0));
        content = vec4(paint.rgb, coverage * paint.a);
    }
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
