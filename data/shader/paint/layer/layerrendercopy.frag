// Copies "tTexture" into the target through the format conversion, point-sampled.
// "uTexCoordOffset" shifts where the source is read; with USE_TEXOFFSET the whole target
// takes the source texel at that coordinate. USE_CLIPMASK leaves pixels where the first
// component of "tMask" is 0 unwritten. CONVERT_A_TO_R and CONVERT_RGB_TO_R put alpha, or
// the mean of red, green and blue, into red. COPY_OUTPUT_DITHER dithers to 8 bits, on
// the values the target stores. COPY_OUTPUT_SRGB says the target encodes sRGB on store
// while the source holds the values themselves (a 16-bit working texture: the layers
// write into it the same linear values they write into an 8-bit sRGB one): they go to the
// target as they are, and dithering works on their encoded form, the bytes it keeps.
#include "layerdither.h"
#include "layerfetch.h"
#include "layerformat.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
vec2 uTexCoordOffset;
#ifdef USE_CLIPMASK
USE_TEXTURE2D_NOSAMPLER(tMask);
#endif

float layerCopyDecode(float c)
{
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

float layerCopyEncode(float c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#ifdef USE_CLIPMASK
    if (tMask.Load(int3(p, 0)).x == 0.0)
        discard;
#endif
#ifdef USE_TEXOFFSET
    vec4 v = layerFetch(tTexture, uTexCoordOffset);
#else
    vec4 v = layerFetch(tTexture, vTexCoord + uTexCoordOffset);
#endif
#if defined(CONVERT_A_TO_R)
    v = vec4(v.a, v.a, v.a, 1.0);
#elif defined(CONVERT_RGB_TO_R)
    float grey = (v.r + v.g + v.b) / 3.0;
    v = vec4(grey, grey, grey, 1.0);
#endif
    v = layerConvertFormat(v);
#ifdef COPY_OUTPUT_DITHER
#ifdef COPY_OUTPUT_SRGB
    vec3 stored = vec3(layerCopyEncode(saturate(v.r)), layerCopyEncode(saturate(v.g)), layerCopyEncode(saturate(v.b)));
    stored = layerDither(vec4(stored, 0.0), p, 1.0 / 255.0).rgb;
    v = vec4(layerCopyDecode(saturate(stored.x)), layerCopyDecode(saturate(stored.y)),
             layerCopyDecode(saturate(stored.z)), layerDither(v, p, 1.0 / 255.0).a);
#else
    v = layerDither(v, p, 1.0 / 255.0);
#endif
#endif
    OUT_COLOR0 = v;
}
