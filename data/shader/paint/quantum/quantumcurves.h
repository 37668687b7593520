#ifndef QUANTUMCURVES_H
#define QUANTUMCURVES_H
// Piecewise key sets keep the stack at six levels of the input (sample values
// uSamplesLow.xyzw, uSamplesHigh.xy, ascending, 0-1) as the two end keys (levels 0 and 5)
// and curve data: one image per colour component (tCurveR, tCurveG, tCurveB; only tCurveR
// with uCurveComponents 1, a one-component channel stored as value and alpha), each
// holding that component's four middle levels in its four channels, 8 bits each
// (quantummultipliergenerator.frag). With uFourChannelCurves 0 each curve image holds
// one 16-bit value per texel instead (R16): how the component's middle levels leave the
// straight line between the end keys, as one tent over the span of the sample values,
// its peak k (high byte, 0-1) and its height h (low byte, -1 to 1): at t the level is
// the straight line plus h t / k below the peak and h (1 - t) / (1 - k) above it. The
// remaining component (alpha) runs straight between the end keys: keys are opaque.
USE_TEXTURE2D_NOSAMPLER(tLevel0);
USE_TEXTURE2D_NOSAMPLER(tLevel5);
USE_TEXTURE2D_NOSAMPLER(tCurveR);
USE_TEXTURE2D_NOSAMPLER(tCurveG);
USE_TEXTURE2D_NOSAMPLER(tCurveB);

vec4 uSamplesLow;
vec4 uSamplesHigh;
int uCurveComponents;
int uFourChannelCurves;

void quantumSamples(out float samples[6])
{
    samples[0] = uSamplesLow.x;
    samples[1] = uSamplesLow.y;
    samples[2] = uSamplesLow.z;
    samples[3] = uSamplesLow.w;
    samples[4] = uSamplesHigh.x;
    samples[5] = uSamplesHigh.y;
}

// The tent of a 16-bit one-channel curve value at t, added to the straight line.
float quantumTentLevel(float straight, float packed, float t)
{
    uint word = (uint)(packed * 65535.0 + 0.5);
    float peak = clamp(float(word >> 8) / 255.0, 1.0 / 255.0, 254.0 / 255.0);
    float height = float(word & 255u) / 255.0 * 2.0 - 1.0;
    float shape = t < peak ? t / peak : (1.0 - t) / (1.0 - peak);
    return saturate(straight + height * shape);
}

// The six levels at texel p, in the keys' storage layout.
void quantumLevels(int3 p, float samples[6], out vec4 levels[6])
{
    levels[0] = tLevel0.Load(p);
    levels[5] = tLevel5.Load(p);
    vec4 curves[3];
    curves[0] = tCurveR.Load(p);
    curves[1] = tCurveG.Load(p);
    curves[2] = tCurveB.Load(p);
    float span = max(samples[5] - samples[0], 1.0 / 4096.0);
    for (int k = 1; k < 5; ++k) {
        float t = (samples[k] - samples[0]) / span;
        vec4 straight = levels[0] + (levels[5] - levels[0]) * t;
        vec4 level = straight;
        for (int c = 0; c < 3; ++c) {
            if (c < uCurveComponents)
                level[c] = uFourChannelCurves != 0 ? curves[c][k - 1] : quantumTentLevel(straight[c], curves[c].x, t);
        }
        levels[k] = level;
    }
}

// Component c of the final where the input's component is x: on the straight piece
// between the two levels whose sample values enclose x (the end pieces extend beyond
// the first and last sample value).
float quantumAlongLevels(vec4 levels[6], float samples[6], int c, float x)
{
    int piece = 0;
    for (int k = 1; k < 5; ++k) {
        if (x > samples[k])
            piece = k;
    }
    float width = max(samples[piece + 1] - samples[piece], 1.0 / 4096.0);
    float t = (x - samples[piece]) / width;
    float a = levels[piece][c];
    float b = levels[piece + 1][c];
    return a + (b - a) * t;
}

#endif
