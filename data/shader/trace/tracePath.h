#ifndef TRACE_PATH_H
#define TRACE_PATH_H

// What the path tracer's trace passes share. Per pixel p:
//   bPathHits[2p]     hit position, geometry index as bits (0xFFFFFFFF: path ended)
//   bPathHits[2p + 1] geometric normal turned towards the ray's origin
//   bPathStates[2p]     throughput, 1 while the path goes on
//   bPathStates[2p + 1] radiance gathered so far
//   bSurfaces[g]        a traced sub-mesh's albedo and kind (0 Lambertian)
// A miss sees the solid colour (TraceMissColor), the sky cube (TraceMissSky,
// TraceMissSkyBlur, TraceMissSkySH) or black.

USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);

int4 uTraceSize;  // width, height, bounce index, frame random word
float uRadianceClamp;

#if defined(TraceMissSky) || defined(TraceMissSkyBlur) || defined(TraceMissSkySH)
#define TRACE_MISS_CUBE 1
USE_TEXTURECUBE(tSkyTexture);
mat4 uSkyMatrix;  // world to sky
float uSkyBrightness;
#elif defined(TraceMissColor)
float4 uMissColor;
#endif

float3 tracePathMiss(float3 direction)
{
#if defined(TRACE_MISS_CUBE)
    float3 d = normalize(mul(uSkyMatrix, float4(direction, 0.0)).xyz);
    return textureCubeLod(tSkyTexture, d, 0.0).rgb * uSkyBrightness;
#elif defined(TraceMissColor)
    return uMissColor.rgb;
#else
    return float3(0.0, 0.0, 0.0);
#endif
}

// One 32-bit hash step (a PCG output permutation).
uint tracePathHash(uint x)
{
    uint state = x * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// A uniform number in [0, 1) for this pixel, frame word and dimension.
float tracePathRandom(uint pixel, uint dimension)
{
    uint h = tracePathHash(pixel ^ tracePathHash(uint(uTraceSize.w) ^ tracePathHash(dimension + 0x9E3779B9u)));
    return float(h >> 8) * (1.0 / 16777216.0);
}

// Non-finite radiance would spread through the accumulation: it counts as none.
float3 tracePathSanitize(float3 c)
{
    if (any(isnan(c)) || any(isinf(c)))
        return float3(0.0, 0.0, 0.0);
    return min(c, float3(uRadianceClamp, uRadianceClamp, uRadianceClamp));
}

void tracePathStoreMiss(uint p)
{
    bPathHits[2u * p] = float4(0.0, 0.0, 0.0, asfloat(0xFFFFFFFFu));
}

// The closest hit: its position, its geometric normal turned towards the origin and
// the scene geometry (traced sub-mesh) it belongs to.
bool tracePathRay(float3 origin, float3 direction, out float3 position, out float3 normal, out uint geometry)
{
    position = origin;
    normal = float3(0.0, 0.0, 1.0);
    geometry = 0xFFFFFFFFu;
#ifdef TRACE_SCENE_GENERIC
    TraceSceneHit found;
    if (traceScene(origin, direction, 0.0, 1e30, found)) {
        position = origin + direction * found.t;
        float3 n = normalize(found.normal);
        normal = dot(n, direction) > 0.0 ? -n : n;
        geometry = found.geometry;
        return true;
    }
#endif
    return false;
}

void tracePathStore(uint p, float3 position, float3 normal, uint geometry)
{
    bPathHits[2u * p] = float4(position, asfloat(geometry));
    bPathHits[2u * p + 1u] = float4(normal, 0.0);
}

#endif
