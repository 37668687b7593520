// A displayable 8-bit picture of a channel texture ("tTexture", point-sampled) or of a
// solid colour ("uColor", USE_SOLID_COLOR), through the format conversion. Stored values
// are shown as they are; USE_LINEAR_PREVIEW_GAMMA says they are linear and encodes them
// to sRGB for display.
#include "layerfetch.h"
#include "layerformat.h"

#ifdef USE_SOLID_COLOR
vec4 uColor;
#else
USE_TEXTURE2D_NOSAMPLER(tTexture);
#endif

float layerPreviewEncode(float c)
{
    c = saturate(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef USE_SOLID_COLOR
    vec4 v = uColor;
#else
    vec4 v = layerFetch(tTexture, vTexCoord);
#endif
    v = layerConvertFormat(v);
#ifdef USE_LINEAR_PREVIEW_GAMMA
    v.rgb = vec3(layerPreviewEncode(v.r), layerPreviewEncode(v.g), layerPreviewEncode(v.b));
#endif
    OUT_COLOR0 = v;
}
