// A channel composited live from a Piecewise key set (quantumcurves.h) while the edited
// layer's mask is painted: level i is the final with the layer's whole mask replaced by
// sample value i. Where the mask stack's value is m, each component of the final lies
// on the straight piece between the two levels whose sample values enclose m. The keys
// have the target's size; the input may be smaller.
#include "quantumlayer.h"
#include "quantumcurves.h"
USE_TEXTURE2D_NOSAMPLER(tLayer);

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
    float m = quantumLayerLoad(tLayer, tLevel0, p.xy).x;
    vec4 result;
    for (int c = 0; c < 4; ++c)
        result[c] = quantumAlongLevels(levels, samples, c, m);
    OUT_COLOR0 = result;
}
