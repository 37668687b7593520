// One separable step of the subsurface blur: samples along uDirection, spread by the
// scatter distance (alpha of the scatter colour, millimetres) and tinted per channel.
USE_TEXTURE2D(tInput);
USE_TEXTURE2D(tScatterColor);
USE_TEXTURE2D(tScatterDir);
USE_TEXTURE2D(tNoise);
USE_TEXTURE2D(tNormalTex);
float4 uNoiseScaleBias;
float2 uAspect;
float2 uDirection;
float uMillimeterScale;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float4 centre = tInput.Load(int3(p, 0));
    float4 tint = tScatterColor.Load(int3(p, 0));
    float spread = tint.a * 16.0;
    if (spread <= 0.0) {
        OUT_COLOR0 = centre;
        return;
    }
    float4 sum = centre;
    float weight = 1.0;
    [unroll]
    for (int i = 1; i <= 4; ++i) {
        float w = exp(-float(i * i) / 4.0);
        int2 o = int2(uDirection * spread * float(i) / 4.0);
        sum += (tInput.Load(int3(p + o, 0)) + tInput.Load(int3(p - o, 0))) * w;
        weight += 2.0 * w;
    }
    OUT_COLOR0 = sum / weight;
}
