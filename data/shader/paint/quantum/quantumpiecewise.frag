// A channel composited live from a Piecewise key set (quantumcurves.h): level i is the
// final with the quantum layer's composite replaced by the uniform grey of sample value
// i. Where that composite is r, each component of the final lies on the straight piece
// between the two levels whose sample values enclose r's component. The curve fitting
// places the sample values where the stack above bends. The keys have the target's
// size; the input may be smaller.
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
    vec4 r = quantumLayerLoad(tLayer, tLevel0, p.xy);
    vec4 result;
    for (int c = 0; c < 4; ++c)
        result[c] = quantumAlongLevels(levels, samples, c, r[c]);
    OUT_COLOR0 = result;
}
