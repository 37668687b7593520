// What the texture previews share: a texel shown as the preview asks (one channel as
// grey, a one- or two-channel texture as what it holds, linear data brightened for
// display, low alpha discarded or shown over a checker background).
#ifndef MAPPREVIEW_H
#define MAPPREVIEW_H

USE_TEXTURE2D(tBackground);
int uChannel;
float uLinearPreviewGamma;
float uUseAlphaTesting;

float4 mapPreviewTexel(float4 c, int channelCount)
{
    if (channelCount == 1)
        c = float4(c.r, c.r, c.r, 1.0);
    else if (channelCount == 2)
        c = float4(c.r, c.g, 0.0, 1.0);
    if (uChannel >= 0 && uChannel < 4)
        c = float4(c[uChannel], c[uChannel], c[uChannel], 1.0);
    if (uLinearPreviewGamma > 0.5)
        c.rgb = pow(max(c.rgb, float3(0.0, 0.0, 0.0)), float3(1.0 / 2.2, 1.0 / 2.2, 1.0 / 2.2));
    return c;
}

// The checker shows one square per 16 texels of the map.
float4 mapPreviewOver(float4 c, float2 uv, float2 mapSize, bool background)
{
    if (uUseAlphaTesting > 0.5 && c.a < 0.5)
        discard;
    if (!background)
        return float4(c.rgb, 1.0);
    float2 checkerUV = uv * max(mapSize, float2(1.0, 1.0)) / 32.0;
    float3 checker = texture2D(tBackground, checkerUV).rgb;
    return float4(lerp(checker, c.rgb, saturate(c.a)), 1.0);
}

#endif
