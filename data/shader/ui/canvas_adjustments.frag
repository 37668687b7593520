// The image viewer's normal view. The channels are reordered (uOrder) and weighted
// (uMultipliers) first; a selection that leaves alpha out shows the image opaque.
// DEBUG_MODE 1 ("GBuffer Flags") shows the low six bits of red as colours (bits 0-2
// full, 3-5 half); DEBUG_MODE 2 ("R4+1G12") shows the top four bits of red as red, bit 3
// as blue and the top twelve bits of green as green.
#include "canvasAdjust.h"

#ifndef DEBUG_MODE
#define DEBUG_MODE 0
#endif

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tColorMap);
USE_SAMPLER(sCanvas);
vec4 uMultipliers;
ivec4 uOrder;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = canvasChannels(textureWithSampler(tTexture, sCanvas, vTexCoord), uGray, uTwoChannel);
#if DEBUG_MODE == 1
    uint flags = (uint)(saturate(c.r) * 255.0 + 0.5);
    c.rgb = vec3((float)(flags & 1u), (float)((flags >> 1) & 1u), (float)((flags >> 2) & 1u)) +
            0.5 * vec3((float)((flags >> 3) & 1u), (float)((flags >> 4) & 1u), (float)((flags >> 5) & 1u));
    c = vec4(saturate(c.rgb), 1.0);
#elif DEBUG_MODE == 2
    uint r8 = (uint)(saturate(c.r) * 255.0 + 0.5);
    uint g16 = (uint)(saturate(c.g) * 65535.0 + 0.5);
    c = vec4((float)(r8 >> 4) / 15.0, (float)(g16 >> 4) / 4095.0, (float)((r8 >> 3) & 1u), 1.0);
#endif
    vec4 s = vec4(c[uOrder.x], c[uOrder.y], c[uOrder.z], c[uOrder.w]) * uMultipliers;
    if (uMultipliers.w == 0.0)
        s.a = 1.0;
    s.rgb = canvasColorMap(tColorMap, canvasRange(s.rgb));
    OUT_COLOR0 = s;
}
