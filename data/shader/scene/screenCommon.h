#ifndef SCENE_SCREEN_COMMON_H
#define SCENE_SCREEN_COMMON_H

// What the raster screen-space passes share: the view-space point behind a pixel from the
// prepass's linear depth. uUnproject maps a pixel (rows from the top) to view-space x and y
// per unit of depth (perspective) or directly (orthographic).

USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tNormal);
float4 uUnproject;
float uPerspective;
float4x4 uProjection;
float4 uScreenSize; // width, height, 1 / width, 1 / height

float screenDepth(int2 p) { return tDepth.Load(int3(p, 0)).r; }

bool screenHasSurface(float depth) { return depth > 0.0 && depth < 1e11; }

float3 screenViewPosition(float2 pixel, float depth)
{
    float2 xy = pixel * uUnproject.xy + uUnproject.zw;
    return float3(uPerspective > 0.5 ? xy * depth : xy, -depth);
}

float3 screenNormal(int2 p) { return normalize(tNormal.Load(int3(p, 0)).xyz * 2.0 - 1.0 + float3(0.0, 0.0, 1e-7)); }

// A view-space point to a pixel (rows from the top).
float2 screenPixelOf(float3 view)
{
    float4 c = mul(uProjection, float4(view, 1.0));
    float2 ndc = c.xy / c.w;
    return float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5) * uScreenSize.xy;
}

// Screen-space sample values: the Sobol table's entry for this pixel and frame, or a
// hashed value before the first 256 frames are in.
int3 uLDSamplerConstants;
float uSampleFloat;

float screenHash(uint x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) / 16777216.0;
}

float2 screenSample(int2 p, uint k)
{
    uint seed = uint(p.x) * 1973u + uint(p.y) * 9277u + uint(uLDSamplerConstants.y) * 26699u + k * 7919u;
    return float2(screenHash(seed), screenHash(seed ^ 0x68E31DA4u));
}

#endif
