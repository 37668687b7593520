// A channel composited live from six levels of the stack while the edited layer's mask
// is painted: level i is the final with the layer's whole mask replaced by sample value
// i (uSamplesLow.xyzw, uSamplesHigh.xy, ascending, 0-1). Where the mask stack's value is
// m, each component of the final lies on the straight piece between the two levels
// whose sample values enclose m (the end pieces extend beyond the first and last
// sample value). The levels have the target's size; the input may be smaller.
#include "quantumlayer.h"
USE_TEXTURE2D_NOSAMPLER(tLevel0);
USE_TEXTURE2D_NOSAMPLER(tLevel1);
USE_TEXTURE2D_NOSAMPLER(tLevel2);
USE_TEXTURE2D_NOSAMPLER(tLevel3);
USE_TEXTURE2D_NOSAMPLER(tLevel4);
USE_TEXTURE2D_NOSAMPLER(tLevel5);
USE_TEXTURE2D_NOSAMPLER(tLayer);

vec4 uSamplesLow;
vec4 uSamplesHigh;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 levels[6];
    levels[0] = tLevel0.Load(p);
    levels[1] = tLevel1.Load(p);
    levels[2] = tLevel2.Load(p);
    levels[3] = tLevel3.Load(p);
    levels[4] = tLevel4.Load(p);
    levels[5] = tLevel5.Load(p);
    float samples[6];
    samples[0] = uSamplesLow.x;
    samples[1] = uSamplesLow.y;
    samples[2] = uSamplesLow.z;
    samples[3] = uSamplesLow.w;
    samples[4] = uSamplesHigh.x;
    samples[5] = uSamplesHigh.y;
    vec4 r = quantumLayerLoad(tLayer, tLevel0, p.xy).xxxx;
    vec4 result = levels[5];
    for (int c = 0; c < 4; ++c) {
        float x = r[c];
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
    OUT_COLOR0 = result;
}
