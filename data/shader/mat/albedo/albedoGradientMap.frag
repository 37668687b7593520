#include "data/shader/mat/matCommon.h"

// Albedo through a gradient: the map's luminance picks a colour from the ramp texture
// (a 1-texel-high strip, sampled at texel centres), times the tint. Without a ramp the
// default gradient, black to white, is the luminance itself.
//   record: 0 map | 1 ramp | 2 half pair 1/width, 1/height | 3-5 colour

#define MAT_HAS_ALBEDO 1
#ifndef MAT_ALBEDO_WORDS
#define MAT_ALBEDO_WORDS 6
#endif

void matAlbedo(inout MaterialState m, uint rec)
{
    uint mapWord = matWord(rec);
    uint rampWord = matWord(rec + 1u);
    float2 texel = matHalf2(rec + 2u);
    float3 tint = matFloat3(rec + 3u);
    float t = 1.0;
    float alpha = 1.0;
    if (mapWord != 0u) {
        float4 s = matSampleMap(m, mapWord);
        t = saturate(dot(s.rgb, float3(0.2126, 0.7152, 0.0722)));
        alpha = s.a;
    }
    float3 color = float3(t, t, t);
    if (rampWord != 0u) {
        // Keep the lookup inside the first and last texel centres.
        float u = lerp(0.5 * texel.x, 1.0 - 0.5 * texel.x, t);
        color = matSampleMapLod(rampWord, float2(u, 0.5 * texel.y), 0.0).rgb;
    }
    m.albedo = color * tint;
    m.alpha = alpha;
}
