// The gel of a shadow projector: a light without gel binds white, so every kind of light
// multiplies its mask by the gel unconditionally. uGelTile scales (xy) and offsets (zw)
// the gel's coordinates; single-channel gels tint grey.
#ifndef SHADOW_GEL_H
#define SHADOW_GEL_H

USE_TEXTURE2D(tGel);
float4 uGelTile;
int uGelSingleChannel;

float3 sampleGel(float2 uv)
{
    float4 g = texture2DLod(tGel, uv * uGelTile.xy + uGelTile.zw, 0.0);
    return uGelSingleChannel != 0 ? g.rrr : g.rgb;
}

// Spot and directional lights project the gel like their single shadow map.
float3 projectedGel(float3 world)
{
    float4 t = mul(uShadowTextureMatrix, float4(world, 1.0));
    if (t.w <= 0.0)
        return float3(0.0, 0.0, 0.0);
    return sampleGel(t.xy / t.w);
}

#endif
