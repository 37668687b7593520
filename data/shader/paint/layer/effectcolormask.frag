// The colour selection mask: 1 where the identification map's colour at the texel,
// rounded to 8 bits per channel, is one of the COLORS_COUNT selected colours, else 0.
// The map may differ in size from the tile: it is read at the texel's share of the
// tile. Colour channels take (m, m, m, 1), two-component channels
// (COLOR_MASK_TWO_COMPONENTS) (m, 1); the result
// is blended over the backing.
#include "layerblend.h"

#ifndef COLORS_COUNT
#define COLORS_COUNT 1
#endif

USE_TEXTURE2D_NOSAMPLER(tInputMap);
vec4 uInputMapTexelSize;
vec2 uOutputSize;
int3 uSelectedColors[COLORS_COUNT];
int uNoColors;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 scale = uInputMapTexelSize.zw / max(uOutputSize, vec2(1.0, 1.0));
    int2 t = min(int2((vec2(p) + 0.5) * scale), int2(uInputMapTexelSize.zw) - int2(1, 1));
    vec4 texel = tInputMap.Load(int3(max(t, int2(0, 0)), 0));
    int3 c = int3(saturate(texel.rgb) * 255.0 + 0.5);
    float m = 0.0;
    if (uNoColors == 0) {
        for (int i = 0; i < COLORS_COUNT; ++i)
            if (all(c == uSelectedColors[i]))
                m = 1.0;
    }
#ifdef COLOR_MASK_TWO_COMPONENTS
    vec4 content = vec4(m, 1.0, 0.0, 1.0);
#else
    vec4 content = vec4(m, m, m, 1.0);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
