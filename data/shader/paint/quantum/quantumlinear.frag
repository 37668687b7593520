// A channel composited live from its two end keys: where the quantum layer's composite
// over the stack below it is r, the channel's final value is key0 + (key1 - key0) * r.
// This is exact while every layer above blends each component in proportion to what
// lies below (the compositor checks that before it uses the keys). The keys have the
// target's size; the input may be smaller (quantumlayer.h).
#include "quantumlayer.h"
USE_TEXTURE2D_NOSAMPLER(tKey0);
USE_TEXTURE2D_NOSAMPLER(tKey1);
USE_TEXTURE2D_NOSAMPLER(tLayer);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 k0 = tKey0.Load(p);
    vec4 k1 = tKey1.Load(p);
    vec4 r = quantumLayerLoad(tLayer, tKey0, p.xy);
    OUT_COLOR0 = k0 + (k1 - k0) * r;
}
