#ifndef TRACE_PATH_H
#define TRACE_PATH_H

// What the path tracer's trace passes share. Per pixel p:
//   bPathHits[2p]     hit position, geometry index as bits (0xFFFFFFFF: path ended)
//   bPathHits[2p + 1] shading normal, the geometric normal (turned towards the ray's
//                     origin) packed in w (0: the shading normal is the geometric one)
//   bPathStates[2p]     throughput, 1 while the path goes on
//   bPathStates[2p + 1] radiance gathered so far
//   bPathAttribs[2p]     the hit's first texture coordinates (xy), its world tangent
//                        (octahedral word in z, 0: none) and the bitangent's sign (w)
//   bPathAttribs[2p + 1] the direction of the ray that found the hit (xyz)
//   bPathSurface[2p]     the surface at the hit as halves: diffuse rgb and roughness,
//                        specular reflectance at normal incidence rgb and opacity
//   bPathSurface[2p + 1] emitted radiance rgb as halves, then (a half) what light does
//                        under or through the surface: 0 nothing, 1 it scatters beneath
//                        (z, w: the scatter radius rgb in scene units and the largest),
//                        2 it refracts (z, w: the transmitted colour and the index of
//                        refraction); the material programs write it
//                        (data/shader/mat/matTraceSurface.h)
//   bSurfaces[2g]       a traced sub-mesh's albedo, and the words a vertex of its
//                       mesh's attribute records (0: no vertex normals)
//   bSurfaces[2g + 1]   the offsets of its packed texture coordinates (xy), 1 in z when
//                       they are packed
// The hit passes write a surface from the albedo alone (diffuse, rough, opaque); the
// material programs' traced passes then overwrite it with the material's own.
// A scattering event in fog is stored as a hit of geometry TRACE_PATH_MEDIUM at the
// event, the ray's direction in place of the normals (volumetric passes only).
// A miss sees the solid colour (TraceMissColor), the sky cube (TraceMissSky,
// TraceMissSkyBlur, TraceMissSkySH) or black.

USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(float4, bPathAttribs, 3);
USE_LOADSTORE_BUFFER(uint4, bPathSurface, 4);
USE_BUFFER(float4, bSurfaces);
int uSurfaceCount;

int4 uTraceSize;  // width, height, bounce index, frame random word
float uRadianceClamp;
// The lighting component views show one part of the light: 0 all of it, 1 the direct
// light (what reaches the first surface straight from lights, emitters or the sky), 2
// the rest.
int uLightingSplit;
// The diffuse and specular views show the light the first surface reflects by one lobe:
// 0 both lobes, 1 the diffuse lobe alone, 2 the specular lobe alone. Its own emission and
// the background are no reflection: neither view shows them.
int uLightingLobe;

// How much of a contribution counts in this view: direct says which part it is.
float tracePathSplitWeight(bool direct)
{
    return uLightingSplit == 0 || (uLightingSplit == 1) == direct ? 1.0 : 0.0;
}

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

// A finite float's bits: a NaN's payload may not survive a float store.
#define TRACE_PATH_MEDIUM 0x7EFFFFFFu

void tracePathStoreMedium(uint p, float3 position, float3 direction)
{
    bPathHits[2u * p] = float4(position, asfloat(TRACE_PATH_MEDIUM));
    bPathHits[2u * p + 1u] = float4(direction, 0.0);
    bPathAttribs[2u * p + 1u] = float4(direction, 0.0);
}

void tracePathStoreMiss(uint p)
{
    bPathHits[2u * p] = float4(0.0, 0.0, 0.0, asfloat(0xFFFFFFFFu));
}

float tracePathUnit10(uint q) { return (float(q & 1023u) / 1022.0 - 0.5) * 2.0; }

// The mesh's attributes at the hit, from the attribute records (`words` 32-bit words a
// vertex, as geometry/MeshBuffer.h writes them; the records are the mesh's third global
// buffer) weighted by the barycentrics: the normal and tangent to world space by the
// instance's inverse transpose (the tangent is made orthogonal to the normal later), the
// bitangent's sign and the first texture coordinates (packed ones relative to
// `texOffset`). The normal is zero when the geometry has no records.
struct TracePathVertex {
    float3 normal;
    float3 tangent;
    float sign;
    float2 texCoord;
};

TracePathVertex tracePathVertex(uint instance, uint primitive, float2 uv, uint words, float4 texOffset)
{
    TracePathVertex a;
    a.normal = float3(0.0, 0.0, 0.0);
    a.tangent = float3(0.0, 0.0, 0.0);
    a.sign = 1.0;
    a.texCoord = float2(0.0, 0.0);
#ifdef TRACE_SCENE_GENERIC
    if (words == 0u)
        return a;
    uint4 head = rawLoad4(bTopLevelBVHInstances, instance * 16u);
    gTraceMeshBuffer = head.y;
    gTraceIndex16 = (head.x & TRACE_INSTANCE_INDEX16) != 0u;
    float w[3] = {1.0 - uv.x - uv.y, uv.x, uv.y};
    float3 n = float3(0.0, 0.0, 0.0), t = float3(0.0, 0.0, 0.0);
    float handed = 0.0;
    for (uint k = 0u; k < 3u; ++k) {
        uint v = traceMeshIndex(primitive * 3u + k);
        uint base = v * words;
        uint tw = resourceByIndex(gTraceMeshBuffers, head.y + 2u).Load(base);
        uint nw = resourceByIndex(gTraceMeshBuffers, head.y + 2u).Load(base + 1u);
        n += w[k] * float3(tracePathUnit10(nw), tracePathUnit10(nw >> 10), tracePathUnit10(nw >> 20));
        t += w[k] * float3(tracePathUnit10(tw), tracePathUnit10(tw >> 10), tracePathUnit10(tw >> 20));
        handed += w[k] * (((tw >> 30) & 1u) != 0u ? 1.0 : -1.0);
        uint c0 = resourceByIndex(gTraceMeshBuffers, head.y + 2u).Load(base + 2u);
        float2 c;
        if (texOffset.z > 0.5) {
            c = float2(float(c0 & 0xFFFFu), float(c0 >> 16)) * (1.0 / 32767.5) + texOffset.xy;
        } else {
            uint c1 = resourceByIndex(gTraceMeshBuffers, head.y + 2u).Load(base + 3u);
            c = float2(asfloat(c0), asfloat(c1));
        }
        a.texCoord += w[k] * c;
    }
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 12u));
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x);
    a.normal = float3(dot(x, n), dot(y, n), dot(z, n));
    a.tangent = float3(dot(x, t), dot(y, t), dot(z, t));
    a.sign = handed >= 0.0 ? 1.0 : -1.0;
#endif
    return a;
}

#ifdef TRACE_SCENE_GENERIC
// A found hit as the tracers below hand it out.
void tracePathTakeHit(float3 origin, float3 direction, TraceSceneHit found, out float3 position, out float3 normal,
                      out uint geometry, out uint instance, out uint primitive, out float2 uv)
{
    position = origin + direction * found.t;
    float3 n = normalize(found.normal);
    normal = dot(n, direction) > 0.0 ? -n : n;
    geometry = found.geometry;
    instance = found.instance;
    primitive = found.primitive;
    uv = found.uv;
}
#endif

// What the tracers below hand out for a ray that finds nothing.
void tracePathNoHit(float3 origin, out float3 position, out float3 normal, out uint geometry, out uint instance,
                    out uint primitive, out float2 uv)
{
    position = origin;
    normal = float3(0.0, 0.0, 1.0);
    geometry = 0xFFFFFFFFu;
    instance = 0xFFFFFFFFu;
    primitive = 0u;
    uv = float2(0.0, 0.0);
}

// The closest hit: its position, its geometric normal turned towards the origin and
// the scene geometry (traced sub-mesh) it belongs to; `instance`, `primitive` and `uv`
// find its vertex normals.
bool tracePathRay(float3 origin, float3 direction, out float3 position, out float3 normal, out uint geometry,
                  out uint instance, out uint primitive, out float2 uv)
{
    tracePathNoHit(origin, position, normal, geometry, instance, primitive, uv);
#ifdef TRACE_SCENE_GENERIC
    TraceSceneHit found;
    if (traceScene(origin, direction, 0.0, 1e30, found)) {
        tracePathTakeHit(origin, direction, found, position, normal, geometry, instance, primitive, uv);
        return true;
    }
#endif
    return false;
}

#if defined(TRACE_SCENE_GENERIC) && defined(TraceObject)
// tracePathRay within the distance tmax along the ray on the renderable holding geometry
// g alone, or on the whole scene for g = TRACE_SCENE_WHOLE. A program that walks both
// calls this from one place (in a loop): every call site inlines the whole walk.
bool tracePathRayFrom(uint g, float tmax, float3 origin, float3 direction, out float3 position, out float3 normal,
                      out uint geometry, out uint instance, out uint primitive, out float2 uv)
{
    tracePathNoHit(origin, position, normal, geometry, instance, primitive, uv);
    TraceSceneHit found;
    if (!traceSceneFrom(g, origin, direction, 0.0, tmax, found))
        return false;
    tracePathTakeHit(origin, direction, found, position, normal, geometry, instance, primitive, uv);
    return true;
}

// tracePathRay on the renderable holding geometry g alone.
bool tracePathRayObject(uint g, float3 origin, float3 direction, out float3 position, out float3 normal,
                        out uint geometry, out uint instance, out uint primitive, out float2 uv)
{
    return tracePathRayFrom(g, 1e30, origin, direction, position, normal, geometry, instance, primitive, uv);
}
#endif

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

uint tracePathHalf2(float a, float b)
{
    return f32tof16(a) | (f32tof16(b) << 16);
}

// The surface record of a hit (see the layout above), halves clamped to their range.
void tracePathStoreSurface(uint p, float3 diffuse, float roughness, float3 specular, float alpha, float3 emission)
{
    diffuse = clamp(diffuse, 0.0, 1.0);
    specular = clamp(specular, 0.0, 1.0);
    emission = clamp(emission, 0.0, 65000.0);
    bPathSurface[2u * p] = uint4(tracePathHalf2(diffuse.r, diffuse.g), tracePathHalf2(diffuse.b, saturate(roughness)),
                                 tracePathHalf2(specular.r, specular.g), tracePathHalf2(specular.b, saturate(alpha)));
    bPathSurface[2u * p + 1u] = uint4(tracePathHalf2(emission.r, emission.g), tracePathHalf2(emission.b, 0.0), 0u, 0u);
}

// Stores a hit found by a ray along `direction`: the shading normal (the vertex
// normals' when the geometry has them, turned to the geometric normal's side) and the
// geometric normal beside it, the hit's texture coordinates and tangent, and the
// surface its sub-mesh's albedo gives until a material pass shades it.
void tracePathStoreHit(uint p, float3 position, float3 normal, uint geometry, uint instance, uint primitive,
                       float2 uv, float3 direction)
{
    bool known = geometry < uint(uSurfaceCount);
    uint words = known ? uint(bSurfaces[2u * geometry].w) : 0u;
    float4 texOffset = known ? bSurfaces[2u * geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
    TracePathVertex a = tracePathVertex(instance, primitive, uv, words, texOffset);
    float3 shading = a.normal;
    if (dot(shading, shading) > 1e-12) {
        shading = normalize(shading);
        if (dot(shading, normal) < 0.0)
            shading = -shading;
    } else {
        shading = normal;
    }
    bPathHits[2u * p] = float4(position, asfloat(geometry));
    bPathHits[2u * p + 1u] = float4(shading, asfloat(tracePathPackOct(normal)));
    float3 t = a.tangent - shading * dot(a.tangent, shading);
    uint tangentWord = dot(t, t) > 1e-12 ? tracePathPackOct(normalize(t)) : 0u;
    bPathAttribs[2u * p] = float4(a.texCoord, asfloat(tangentWord), a.sign);
    bPathAttribs[2u * p + 1u] = float4(direction, 0.0);
    float3 albedo = known ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
    tracePathStoreSurface(p, albedo, 1.0, float3(0.0, 0.0, 0.0), 1.0, float3(0.0, 0.0, 0.0));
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

// The surface stored for pixel p.
struct TracePathSurface {
    float3 diffuse;
    float roughness;
    float3 specular;
    float alpha;
    float3 emission;
};

float2 tracePathHalves(uint word) { return float2(f16tof32(word & 0xFFFFu), f16tof32(word >> 16)); }

TracePathSurface tracePathLoadSurface(uint p)
{
    uint4 a = bPathSurface[2u * p];
    uint4 b = bPathSurface[2u * p + 1u];
    TracePathSurface s;
    float2 h0 = tracePathHalves(a.x), h1 = tracePathHalves(a.y), h2 = tracePathHalves(a.z), h3 = tracePathHalves(a.w);
    float2 e0 = tracePathHalves(b.x), e1 = tracePathHalves(b.y);
    s.diffuse = float3(h0, h1.x);
    s.roughness = h1.y;
    s.specular = float3(h2, h3.x);
    s.alpha = h3.y;
    s.emission = float3(e0, e1.x);
    return s;
}
#endif
