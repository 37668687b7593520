// The curve data of a Piecewise key set (quantumcurves.h) from the stack at its six
// levels (tTex0 to tTex5): target c takes component c's four middle levels (tTex1 to
// tTex4) in its four channels. With ONE_CURVE target c (R16) takes instead the tent
// (quantumcurves.h) that best fits (least squares) how component c's middle levels
// leave the straight line between the end levels. With SINGLE_CHANNEL
// (a one-component channel stored as value and alpha) only the value's curve is made.
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tTex3);
USE_TEXTURE2D_NOSAMPLER(tTex4);
#ifdef ONE_CURVE
USE_TEXTURE2D_NOSAMPLER(tTex0);
USE_TEXTURE2D_NOSAMPLER(tTex5);
vec4 uSamplesLow;
vec4 uSamplesHigh;

// The packed tent of one component from its middle levels' distances d off the
// straight line at t: the peak that leaves the least squared error, its height the
// least-squares one (rounded to 8 bits).
float quantumFitTent(vec4 d, vec4 t)
{
    float bestError = 1e30;
    float bestPeak = 128.0;
    float bestHeight = 0.0;
    for (int j = 1; j < 255; j += 2) {
        float peak = float(j) / 255.0;
        vec4 shape = vec4(t.x < peak ? t.x / peak : (1.0 - t.x) / (1.0 - peak),
                          t.y < peak ? t.y / peak : (1.0 - t.y) / (1.0 - peak),
                          t.z < peak ? t.z / peak : (1.0 - t.z) / (1.0 - peak),
                          t.w < peak ? t.w / peak : (1.0 - t.w) / (1.0 - peak));
        float height = clamp(dot(d, shape) / max(dot(shape, shape), 1.0 / 65536.0), -1.0, 1.0);
        height = floor((height * 0.5 + 0.5) * 255.0 + 0.5) / 255.0 * 2.0 - 1.0;
        vec4 miss = d - shape * height;
        float error = dot(miss, miss);
        if (error < bestError) {
            bestError = error;
            bestPeak = float(j);
            bestHeight = height;
        }
    }
    float heightByte = floor((bestHeight * 0.5 + 0.5) * 255.0 + 0.5);
    return (bestPeak * 256.0 + heightByte) / 65535.0;
}
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
#ifndef SINGLE_CHANNEL
    OUTPUT_COLOR1(vec4)
    OUTPUT_COLOR2(vec4)
#endif
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 l1 = tTex1.Load(p);
    vec4 l2 = tTex2.Load(p);
    vec4 l3 = tTex3.Load(p);
    vec4 l4 = tTex4.Load(p);
#ifdef ONE_CURVE
    vec4 l0 = tTex0.Load(p);
    vec4 l5 = tTex5.Load(p);
    float span = max(uSamplesHigh.y - uSamplesLow.x, 1.0 / 4096.0);
    vec4 t = (vec4(uSamplesLow.yzw, uSamplesHigh.x) - uSamplesLow.x) / span;
    vec4 d1 = l1 - (l0 + (l5 - l0) * t.x);
    vec4 d2 = l2 - (l0 + (l5 - l0) * t.y);
    vec4 d3 = l3 - (l0 + (l5 - l0) * t.z);
    vec4 d4 = l4 - (l0 + (l5 - l0) * t.w);
    OUT_COLOR0 = vec4(quantumFitTent(vec4(d1.x, d2.x, d3.x, d4.x), t), 0.0, 0.0, 1.0);
#ifndef SINGLE_CHANNEL
    OUT_COLOR1 = vec4(quantumFitTent(vec4(d1.y, d2.y, d3.y, d4.y), t), 0.0, 0.0, 1.0);
    OUT_COLOR2 = vec4(quantumFitTent(vec4(d1.z, d2.z, d3.z, d4.z), t), 0.0, 0.0, 1.0);
#endif
#else
    OUT_COLOR0 = vec4(l1.x, l2.x, l3.x, l4.x);
#ifndef SINGLE_CHANNEL
    OUT_COLOR1 = vec4(l1.y, l2.y, l3.y, l4.y);
    OUT_COLOR2 = vec4(l1.z, l2.z, l3.z, l4.z);
#endif
#endif
}
