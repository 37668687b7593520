// Lays up to 13 round dabs into a stroke buffer's coverage (first channel): each dab
// covers what the ones before left uncovered, by its flow. Texel (x, y) has its centre at
// UV ((x + 0.5) / width, (y + 0.5) / height); radii are in v units, so x distances scale
// by the aspect width / height. The tip matches the CPU stroke buffer's footprint.

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
int2 uSize;
int2 uOrigin;  // the pass covers the texels from here to uEnd (exclusive), its dabs' bounds
int2 uEnd;
int uDabCount;
float4 uStampDab[13];    // centre u, centre v, radius, flow
float4 uStampShape[13];  // hardness, tightness

float stampFootprint(float d, float hardness, float tightness)
{
    if (!(d < 1.0))
        return 0.0;
    float h = clamp(hardness, 0.0, 1.0);
    if (d <= h)
        return 1.0;
    float t = (d - h) / (1.0 - h);
    float smoothFall = 1.0 - t * t * (3.0 - 2.0 * t);
    float exponent = 2.0 - 1.5 * clamp(tightness, 0.0, 1.0);
    return pow(max(smoothFall, 0.0), exponent);
}

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy + uOrigin;
    if (p.x >= uEnd.x || p.y >= uEnd.y)
        return;
    float2 texel = (float2)p;
    float c = uOutput[p].r;
    for (int i = 0; i < uDabCount; ++i) {
        float4 dab = uStampDab[i];
        float rTex = dab.z * (float)uSize.y;
        float2 centre = float2(dab.x * (float)uSize.x, dab.y * (float)uSize.y) - 0.5;
        float d = length(texel - centre) / rTex;
        float a = stampFootprint(d, uStampShape[i].x, uStampShape[i].y) * clamp(dab.w, 0.0, 1.0);
        c = c + (1.0 - c) * a;
    }
    uOutput[p] = float4(c, 0.0, 0.0, 0.0);
}
