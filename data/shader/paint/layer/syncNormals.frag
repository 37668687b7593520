// The synced normal of a sync point: the composited detail normal (tNormalInput,
// decoded with uNormalScale and uNormalBias) laid over the baked normal map of the tile
// (tBakedNormal, decoded with uBakedScale and uBakedBias) by adding their slopes,
// n = normalize(b.xy + d.xy, b.z d.z), then encoded with uEncodeScale and uEncodeBias.
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tNormalInput);
USE_TEXTURE2D_NOSAMPLER(tBakedNormal);
vec4 uNormalScale;
vec4 uNormalBias;
vec4 uBakedScale;
vec4 uBakedBias;
vec4 uEncodeScale;
vec4 uEncodeBias;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec3 d = layerFetch(tNormalInput, vTexCoord).xyz * uNormalScale.xyz + uNormalBias.xyz;
    vec3 b = layerFetch(tBakedNormal, vTexCoord).xyz * uBakedScale.xyz + uBakedBias.xyz;
    vec3 n = vec3(b.xy + d.xy, b.z * d.z);
    float l = length(n);
    n = l > 0.0 ? n / l : vec3(0.0, 0.0, 1.0);
    OUT_COLOR0 = vec4(n * uEncodeScale.xyz + uEncodeBias.xyz, 1.0);
}
