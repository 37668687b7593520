#include "data/shader/mat/matCommon.h"

// The microfiber sheen's parameters: colour (times its strength, from the record),
// times the sheen map, the tint toward the albedo, and the sheen roughness from the
// roughness map or the microsurface slot.
//   record: 0-2 colour x sheen | 3 tint | 4 sheen map | 5 roughness map (channel,
//   bit 27 use the microsurface roughness) | 6 inverted-scalar half pair of roughness

#ifndef MAT_DIFFUSION_WORDS
#define MAT_DIFFUSION_WORDS 8
#endif

#define SHEEN_USE_MICROSURFACE (1u << 27)

void SheenMapParams(inout MaterialState m, uint rec)
{
    float3 color = matFloat3(rec);
    float tint = matFloat(rec + 3u);
    uint sheenWord = matWord(rec + 4u);
    uint roughWord = matWord(rec + 5u);
    if (sheenWord != 0u)
        color *= matSampleMap(m, sheenWord).rgb;
    // Tint: toward the albedo's hue at its own brightness.
    float lum = dot(m.albedo, float3(0.2126, 0.7152, 0.0722));
    float3 hue = lum > 0.0 ? m.albedo / lum : float3(1.0, 1.0, 1.0);
    m.sheen = color * lerp(float3(1.0, 1.0, 1.0), hue, tint);
    float r;
    if ((roughWord & SHEEN_USE_MICROSURFACE) != 0u) {
        r = m.roughness;
    } else {
        uint mapWord = roughWord & ~(SHEEN_USE_MICROSURFACE | (1u << 28));
        float t = (mapWord & MAT_TEXTURE_INDEX_MASK) != 0u ? matChannel(matSampleMap(m, mapWord), mapWord) : 1.0;
        r = matInvertedScalar(rec + 6u, t);
    }
    m.sheenRoughness = clamp(r, 0.02, 1.0);
}
