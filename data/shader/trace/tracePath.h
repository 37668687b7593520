#ifndef TRACE_PATH_H
#define TRACE_PATH_H

// What the path tracer's trace passes share. Per pixel p:
//   bPathHits[2p]     hit position, geometry index as bits (0xFFFFFFFF: path ended)
//   bPathHits[2p + 1] shading normal, the geometric normal (turned towards the ray's
//                     origin) packed in w (0: the shading normal is the geometric one)
//   bPathStates[2p]     throughput, 1 while the path goes on
//   bPathStates[2p + 1] radiance gathered so far
//   bSurfaces[g]        a traced sub-mesh's albedo, and the words a vertex of its
//                       mesh's attribute records (0: no vertex normals)
// A miss sees the solid colour (TraceMissColor), the sky cube (TraceMissSky,
// TraceMissSkyBlur, TraceMissSkySH) or black.

USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_BUFFER(float4, bSurfaces);
int uSurfaceCount;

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

float tracePathUnit10(uint q) { return (float(q & 1023u) / 1022.0 - 0.5) * 2.0; }

// The mesh's normal at the hit: the vertex normals (direction words of the attribute
// records, `words` 32-bit words a vertex, as geometry/MeshBuffer.h writes them; the
// records are the mesh's third global buffer) weighted by the barycentrics, to world
// space by the instance's inverse transpose. Zero when the geometry has no records.
float3 tracePathVertexNormal(uint instance, uint primitive, float2 uv, uint words)
{
#ifdef TRACE_SCENE_GENERIC
    if (words == 0u)
        return float3(0.0, 0.0, 0.0);
    uint4 head = rawLoad4(bTopLevelBVHInstances, instance * 16u);
    gTraceMeshBuffer = head.y;
    gTraceIndex16 = (head.x & TRACE_INSTANCE_INDEX16) != 0u;
    float w[3] = {1.0 - uv.x - uv.y, uv.x, uv.y};
    float3 n = float3(0.0, 0.0, 0.0);
    for (uint k = 0u; k < 3u; ++k) {
        uint v = traceMeshIndex(primitive * 3u + k);
        uint word = resourceByIndex(gTraceMeshBuffers, head.y + 2u).Load(v * words + 1u);
        n += w[k] * float3(tracePathUnit10(word), tracePathUnit10(word >> 10), tracePathUnit10(word >> 20));
    }
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 12u));
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x);
    return float3(dot(x, n), dot(y, n), dot(z, n));
#else
    return float3(0.0, 0.0, 0.0);
#endif
}

// The closest hit: its position, its geometric normal turned towards the origin and
// the scene geometry (traced sub-mesh) it belongs to; `instance`, `primitive` and `uv`
// find its vertex normals.
bool tracePathRay(float3 origin, float3 direction, out float3 position, out float3 normal, out uint geometry,
                  out uint instance, out uint primitive, out float2 uv)
{
    position = origin;
    normal = float3(0.0, 0.0, 1.0);
    geometry = 0xFFFFFFFFu;
    instance = 0xFFFFFFFFu;
    primitive = 0u;
    uv = float2(0.0, 0.0);
#ifdef TRACE_SCENE_GENERIC
    TraceSceneHit found;
    if (traceScene(origin, direction, 0.0, 1e30, found)) {
        position = origin + direction * found.t;
        float3 n = normalize(found.normal);
        normal = dot(n, direction) > 0.0 ? -n : n;
        geometry = found.geometry;
        instance = found.instance;
        primitive = found.primitive;
        uv = found.uv;
        return true;
    }
#endif
    return false;
}

// Two unit-vector components in 16 bits each (octahedral), for the geometric normal
// kept beside the shading one.
uint tracePathPackOct(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    uint2 q = uint2(saturate(e * 0.5 + 0.5) * 65535.0 + 0.5);
    return q.x | (q.y << 16);
}

float3 tracePathUnpackOct(uint word)
{
    float2 e = float2(float(word & 0xFFFFu), float(word >> 16)) / 65535.0 * 2.0 - 1.0;
    float3 n = float3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0)
        n.xy = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

// Stores a hit: the shading normal (the vertex normals' when the geometry has them,
// turned to the geometric normal's side) and the geometric normal beside it.
void tracePathStoreHit(uint p, float3 position, float3 normal, uint geometry, uint instance, uint primitive,
                       float2 uv)
{
    uint words = geometry < uint(uSurfaceCount) ? uint(bSurfaces[geometry].w) : 0u;
    float3 shading = tracePathVertexNormal(instance, primitive, uv, words);
    if (dot(shading, shading) > 1e-12) {
        shading = normalize(shading);
        if (dot(shading, normal) < 0.0)
            shading = -shading;
    } else {
        shading = normal;
    }
    bPathHits[2u * p] = float4(position, asfloat(geometry));
    bPathHits[2u * p + 1u] = float4(shading, asfloat(tracePathPackOct(normal)));
}


#endif

#ifndef TRACE_PATH_HIT_FRAME
#define TRACE_PATH_HIT_FRAME 1
// The shading normal and the geometric normal of the hit stored for pixel p.
void tracePathHitFrame(uint p, out float3 shading, out float3 geometric)
{
    float4 n = bPathHits[2u * p + 1u];
    shading = normalize(n.xyz);
    uint word = asuint(n.w);
    geometric = word == 0u ? shading : tracePathUnpackOct(word);
}

float3 tracePathAlbedo(uint geometry)
{
    return geometry < uint(uSurfaceCount) ? bSurfaces[geometry].rgb : float3(0.8, 0.8, 0.8);
}
#endif
