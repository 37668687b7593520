// A channel composited live while the edited layer's mask is painted: the keys hold the
// stack with the whole mask at 0 and at 1, so where the mask stack's value is m the
// channel's final value is key0 + (key1 - key0) * m. Exact while the stack follows the
// mask in proportion (the compositor checks that first). The keys have the target's
// size; the mask stack may be smaller (quantumlayer.h).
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
    float m = quantumLayerLoad(tLayer, tKey0, p.xy).x;
    OUT_COLOR0 = k0 + (k1 - k0) * m;
}
