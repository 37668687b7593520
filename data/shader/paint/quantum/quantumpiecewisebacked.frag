// A channel composited live from a Piecewise key set (quantumcurves.h), as
// quantumpiecewise.frag, where the quantum layer's group is translucent over an opaque
// stack: the group's Standard composite of the layer's composite r over what lies below
// the group (tBacking, s) equals that of the opaque input s + r.a (r - s), and the levels
// hold the finals of opaque inputs, so each component is read along the levels at that
// input. With "uValueAlpha" the textures store (value, alpha), read as the grey colour
// (v, v, v, a).
#include "quantumlayer.h"
#include "quantumcurves.h"
USE_TEXTURE2D_NOSAMPLER(tLayer);
USE_TEXTURE2D_NOSAMPLER(tBacking);

int uValueAlpha;

vec4 quantumColor(vec4 v) { return uValueAlpha != 0 ? vec4(v.r, v.r, v.r, v.g) : v; }

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    float samples[6];
    quantumSamples(samples);
    vec4 levels[6];
    quantumLevels(p, samples, levels);
    for (int k = 0; k < 6; ++k)
        levels[k] = quantumColor(levels[k]);
    vec4 r = quantumColor(quantumLayerLoad(tLayer, tLevel0, p.xy));
    vec4 s = quantumColor(tBacking.Load(p));
    // The opaque input; the levels are opaque, so their alpha is read at full input.
    vec4 opaque = vec4(s.rgb + (r.rgb - s.rgb) * r.a, 1.0);
    vec4 result;
    for (int c = 0; c < 4; ++c)
        result[c] = quantumAlongLevels(levels, samples, c, opaque[c]);
    OUT_COLOR0 = uValueAlpha != 0 ? vec4(result.r, result.a, 0.0, 1.0) : result;
}
