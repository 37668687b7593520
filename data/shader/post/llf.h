#ifndef LLF_H
#define LLF_H
// Shared by the local Laplacian filter's passes. The filter works on linear luminance:
// a perceptual (power) encoding spreads the remap levels better over the shadows, but
// boosted details then come back asymmetric and brighten the picture by several percent.
// Values above 1 use the top remap level and keep their local contrast. Colour rides
// along as the ratio colour / luminance.

float llfEncode(float luminance)
{
    return max(luminance, 0.0);
}

float llfDecode(float value)
{
    return max(value, 0.0);
}

// Bilinear read of a single-channel level at a continuous texel position, clamped at the
// edges: the levels are made with repeat addressing, which would pull the opposite edge
// into every border pixel.
float llfBilinear(Texture2D<float4> t, float2 position, int2 size)
{
    float2 p = position - 0.5;
    int2 i0 = (int2)floor(p);
    float2 f = p - (float2)i0;
    int2 lo = clamp(i0, int2(0, 0), size - 1);
    int2 hi = clamp(i0 + 1, int2(0, 0), size - 1);
    float a = t.Load(int3(lo.x, lo.y, 0)).r;
    float b = t.Load(int3(hi.x, lo.y, 0)).r;
    float c = t.Load(int3(lo.x, hi.y, 0)).r;
    float d = t.Load(int3(hi.x, hi.y, 0)).r;
    return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

#endif
