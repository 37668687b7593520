// A tangent-space normal from a height map: the central differences of "tBumpMap" (its
// first component, "uPixelSize" one of its texels apart) tilt the normal of
// "tNormalMap"; the slope over one bump texel is set against "uBumpWeight", so a smaller
// weight gives steeper normals. Stored as 0.5 n + 0.5, right-handed (green up). CLIP_TEST
// leaves pixels where the first component of "tClipMask" is 0 unwritten; USE_DITHER
// dithers to 8 bits.
#include "layerdither.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tNormalMap);
USE_TEXTURE2D_NOSAMPLER(tBumpMap);
vec2 uPixelSize;
float uBumpWeight;
float uFlatTilt;
#ifdef CLIP_TEST
USE_TEXTURE2D_NOSAMPLER(tClipMask);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef CLIP_TEST
    if (tClipMask.Load(int3(int2(IN_POSITION.xy), 0)).x == 0.0)
        discard;
#endif
    float left = layerFetch(tBumpMap, vTexCoord - vec2(uPixelSize.x, 0.0)).x;
    float right = layerFetch(tBumpMap, vTexCoord + vec2(uPixelSize.x, 0.0)).x;
    // Row 0 is v = 0, the bottom of the tile: the next row up has the larger v.
    float down = layerFetch(tBumpMap, vTexCoord - vec2(0.0, uPixelSize.y)).x;
    float up = layerFetch(tBumpMap, vTexCoord + vec2(0.0, uPixelSize.y)).x;
    vec3 base = layerFetch(tNormalMap, vTexCoord).xyz * 2.0 - 1.0;
    // An 8-bit flat normal stores 128, half a step off 0.5: a tilt within "uFlatTilt" is
    // none, as the surface maps decode it (0 keeps every tilt of a composited normal).
    base.xy = vec2(abs(base.x) < uFlatTilt ? 0.0 : base.x, abs(base.y) < uFlatTilt ? 0.0 : base.y);
    vec2 slope = vec2(right - left, up - down) * 0.5;
    vec3 n = normalize(vec3(base.xy * uBumpWeight - slope, max(base.z, 0.0) * uBumpWeight));
    vec4 v = vec4(n * 0.5 + 0.5, 1.0);
#ifdef USE_DITHER
    v = layerDither(v, int2(IN_POSITION.xy), 1.0 / 255.0);
#endif
    OUT_COLOR0 = v;
}
