// One separable step of the subsurface blur along uDirection. The scatter prepass left
// each scattering pixel's colour (tScatterColor; alpha marks the pixel) and its profile
// radius in pixels along the screen's x and y (tScatterDir, over SCATTER_MAX_PIXELS, as
// the scatter merge writes it). Each channel spreads as far as its scatter colour says,
// and only scattering pixels feed the blur, so the dark background does not bleed in.
#define SCATTER_MAX_PIXELS 64.0
#define SCATTER_TAPS 8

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
    uint width, height;
    tInput.GetDimensions(width, height);
    int2 size = int2(int(width), int(height));
    int2 p = int2(IN_POSITION.xy);
    float4 centre = tInput.Load(int3(p, 0));
    float4 tint = tScatterColor.Load(int3(p, 0));
    float2 reach = tScatterDir.Load(int3(p, 0)).xy * SCATTER_MAX_PIXELS;
    float radius = dot(reach, abs(uDirection));
    if (tint.a <= 0.0 || radius < 0.5) {
        OUT_COLOR0 = centre;
        return;
    }
    // Gaussian per channel with the radius as two standard deviations, scaled by the
    // channel's scatter colour; taps reach out to the radius on either side.
    float3 sigma = max(0.5 * radius * tint.rgb, float3(1e-3, 1e-3, 1e-3));
    float3 sum = centre.rgb;
    float3 weight = float3(1.0, 1.0, 1.0);
    [unroll]
    for (int i = 1; i <= SCATTER_TAPS; ++i) {
        float d = radius * float(i) / float(SCATTER_TAPS);
        int2 o = int2(round(uDirection * d));
        float3 w = exp(-(d * d) / (2.0 * sigma * sigma));
        [unroll]
        for (int side = 0; side < 2; ++side) {
            int2 q = side == 0 ? p + o : p - o;
            if (any(q < int2(0, 0)) || any(q >= size))
                continue;
            if (tScatterColor.Load(int3(q, 0)).a <= 0.0)
                continue;
            sum += tInput.Load(int3(q, 0)).rgb * w;
            weight += w;
        }
    }
    OUT_COLOR0 = float4(sum / weight, centre.a);
}
