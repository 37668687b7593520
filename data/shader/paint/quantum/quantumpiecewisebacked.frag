// A channel composited live from six levels of the stack, as quantumpiecewise.frag, where
// the quantum layer's group is translucent over an opaque stack: the group's Standard
// composite of the layer's composite r over what lies below the group (tBacking, s)
// equals that of the opaque input s + r.a (r - s), and the levels hold the finals of
// opaque inputs, so each component is read along the levels at that input. With
// "uValueAlpha" the textures store (value, alpha), read as the grey colour (v, v, v, a).
#include "quantumlayer.h"
USE_TEXTURE2D_NOSAMPLER(tLevel0);
USE_TEXTURE2D_NOSAMPLER(tLevel1);
USE_TEXTURE2D_NOSAMPLER(tLevel2);
USE_TEXTURE2D_NOSAMPLER(tLevel3);
USE_TEXTURE2D_NOSAMPLER(tLevel4);
USE_TEXTURE2D_NOSAMPLER(tLevel5);
USE_TEXTURE2D_NOSAMPLER(tLayer);
USE_TEXTURE2D_NOSAMPLER(tBacking);

vec4 uSamplesLow;
vec4 uSamplesHigh;
int uValueAlpha;

vec4 quantumColor(vec4 v) { return uValueAlpha != 0 ? vec4(v.r, v.r, v.r, v.g) : v; }

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 levels[6];
    levels[0] = quantumColor(tLevel0.Load(p));
    levels[1] = quantumColor(tLevel1.Load(p));
    levels[2] = quantumColor(tLevel2.Load(p));
    levels[3] = quantumColor(tLevel3.Load(p));
    levels[4] = quantumColor(tLevel4.Load(p));
    levels[5] = quantumColor(tLevel5.Load(p));
    float samples[6];
    samples[0] = uSamplesLow.x;
    samples[1] = uSamplesLow.y;
    samples[2] = uSamplesLow.z;
    samples[3] = uSamplesLow.w;
    samples[4] = uSamplesHigh.x;
    samples[5] = uSamplesHigh.y;
    vec4 r = quantumColor(quantumLayerLoad(tLayer, tLevel0, p.xy));
    vec4 s = quantumColor(tBacking.Load(p));
    // The opaque input; the levels are opaque, so their alpha is read at full input.
    vec4 opaque = vec4(s.rgb + (r.rgb - s.rgb) * r.a, 1.0);
    vec4 result = levels[5];
    for (int c = 0; c < 4; ++c) {
        float x = opaque[c];
        int piece = 0;
        for (int k = 1; k < 5; ++k) {
            if (x > samples[k])
                piece = k;
        }
        float width = max(samples[piece + 1] - samples[piece], 1.0 / 4096.0);
        float t = (x - samples[piece]) / width;
        float a = levels[piece][c];
        float b = levels[piece + 1][c];
        result[c] = a + (b - a) * t;
    }
    OUT_COLOR0 = uValueAlpha != 0 ? vec4(result.r, result.a, 0.0, 1.0) : result;
}
