// Padding through a tile level's limiter mask: each texel takes the source texel the
// mask names (itself on the islands, its island texel on the fringe), and texels the
// mask leaves out (65535) the islands' average colour from "bPadding" (red, green, blue
// in 0 to 255 as the target stores them, then 1). PAD_OUTPUT_DITHER: the source has
// more bits than the target, so copied values are dithered on the values the target
// stores, as converting copies are; the average is already a stored value. 
// PAD_OUTPUT_SRGB: the target encodes sRGB on store, so the average is decoded first
// (the target then holds it as it is) and dithering works on the encoded value.
#include "layerdither.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tLimiterMask);
USE_RAWBUFFER(bPadding);

float padDecode(float v)
{
    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

float padEncode(float v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    int2 from = int2(tLimiterMask.Load(int3(p, 0)).xy * 65535.0 + 0.5);
    if (from.x == 65535) {
        vec3 average = vec3((float)rawLoad(bPadding, 0u), (float)rawLoad(bPadding, 1u),
                            (float)rawLoad(bPadding, 2u)) / 255.0;
#ifdef PAD_OUTPUT_SRGB
        average = vec3(padDecode(average.x), padDecode(average.y), padDecode(average.z));
#endif
        OUT_COLOR0 = vec4(average, 1.0);
        return;
    }
    vec4 v = tTexture.Load(int3(from, 0));
#ifdef PAD_OUTPUT_DITHER
#ifdef PAD_OUTPUT_SRGB
    vec3 stored = vec3(padEncode(saturate(v.r)), padEncode(saturate(v.g)), padEncode(saturate(v.b)));
    stored = layerDither(vec4(stored, 0.0), p, 1.0 / 255.0).rgb;
    v.rgb = vec3(padDecode(saturate(stored.x)), padDecode(saturate(stored.y)), padDecode(saturate(stored.z)));
    v.a = layerDither(v, p, 1.0 / 255.0).a;
#else
    v = layerDither(v, p, 1.0 / 255.0);
#endif
#endif
    OUT_COLOR0 = v;
}
