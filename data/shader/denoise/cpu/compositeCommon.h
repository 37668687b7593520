// Lays the denoised result over the noisy colour with strength uAlpha; where the
// denoiser darkened a pixel by more than 0.1 (luminance clamped to 1) the result
// replaces it whole. NaN luminance counts as 0. uFlipScaleBias maps a target row to
// the denoised texture's row (x: scale, y: bias), for results read back bottom-up.
float uAlpha;
float2 uFlipScaleBias;

float compositeLuminance(float3 c)
{
    float l = dot(c, float3(0.299, 0.587, 0.114));
    return l > 0.0 ? l : 0.0;
}

float4 compositeDenoised(float4 noisy, float3 denoised)
{
    float ln = compositeLuminance(noisy.rgb);
    float ld = compositeLuminance(denoised);
    float a = ln < 1.0 ? ln : 1.0;
    float b = ld < 1.0 ? ld + 0.1 : 1.1;
    float w = b < a ? 1.0 : uAlpha;
    return float4(noisy.rgb * (1.0 - w) + denoised * w, noisy.a);
}

int2 compositeDenoisedPixel(int2 p)
{
    return int2(p.x, (int)(uFlipScaleBias.x * (float)p.y + uFlipScaleBias.y));
}
