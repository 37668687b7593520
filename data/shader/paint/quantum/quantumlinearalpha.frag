// A channel composited live from its two end keys and its transparent key, where the
// stack below the quantum layer is translucent (the layer inside a group, over what
// the group holds below it). The layer's composite r there has a colour c and a
// coverage a; blends that are straight in the stored colour and the coverage give the
// final keyT + (K(c) - keyT) * a, with K(c) = key0 + (key1 - key0) * c the final for
// the opaque colour c and keyT the final for a transparent composite. The keys have
// the target's size; the input may be smaller. With "uValueAlpha" the textures store
// (value, alpha), weighed as the grey colour (v, v, v, a).
#include "quantumlayer.h"
USE_TEXTURE2D_NOSAMPLER(tKey0);
USE_TEXTURE2D_NOSAMPLER(tKey1);
USE_TEXTURE2D_NOSAMPLER(tKeyT);
USE_TEXTURE2D_NOSAMPLER(tLayer);
int uValueAlpha;

vec4 quantumColor(vec4 v) { return uValueAlpha != 0 ? vec4(v.r, v.r, v.r, v.g) : v; }

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 k0 = quantumColor(tKey0.Load(p));
    vec4 k1 = quantumColor(tKey1.Load(p));
    vec4 kt = quantumColor(tKeyT.Load(p));
    vec4 r = quantumColor(quantumLayerLoad(tLayer, tKey0, p.xy));
    // The colour at full coverage: the coverage of the opaque final is key 1's.
    vec4 opaque = k0 + (k1 - k0) * vec4(r.rgb, 1.0);
    vec4 final = kt + (opaque - kt) * r.a;
    OUT_COLOR0 = uValueAlpha != 0 ? vec4(final.r, final.a, 0.0, 1.0) : final;
}
