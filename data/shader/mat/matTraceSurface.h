#ifndef MAT_TRACE_SURFACE_H
#define MAT_TRACE_SURFACE_H

// The material's surface at the path tracer's and the hybrid renderer's hits. The trace
// passes stored each live path's hit (data/shader/trace/tracePath.h); this program shades
// the hits of one traced sub-mesh (uTraceGeometry), or of one shading group: its layers'
// surface from the hit's texture coordinates and tangent frame (so maps and normal maps
// apply), written over the hit's surface record and shading normal. Emission reaches the path here, through its throughput. A
// material without a reflection slot has no specular lobe, as in the raster passes.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

// The first surfaces: camera (or bake) hits queued or sorted (pass 11), the hits the
// camera rays found where the raster prepass saw them, one a pixel (pass 12), or the
// hybrid renderer's first hits, one a pixel (pass 15).
#if defined(MATERIAL_PASS_RT_PRIMARYHIT) || defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER) || \
    defined(MATERIAL_PASS_HYBRID_PRIMARYHIT)
#define MAT_TRACE_PRIMARY 1
#endif

#ifdef TRACE_GROUP_HITS
// A shading group of several sub-meshes shades in one dispatch: each hit finds whether
// its sub-mesh belongs to the group (bTraceGeometryGroups: the shading group of each
// traced sub-mesh, from the renderer) and where its material's records start
// (bRenderableShading: the render data's signature and record offset a renderable).
USE_BUFFER(uint, bTraceGeometryGroups);
USE_BUFFER(uint2, bRenderableShading);
int uTraceGroup;
int uTraceGeometryCount;
int uMaterialRecordWords;  // words a record
#endif

USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(float4, bPathAttribs, 3);
USE_LOADSTORE_BUFFER(uint4, bPathSurface, 4);

int4 uTraceSize;  // width, height
// As the trace passes: 0 all light, 1 the direct part, 2 the rest
// (data/shader/trace/tracePath.h). The first surface's own emission and an emitter the
// first bounce meets count as direct.
int uLightingSplit;
// 0, or the one lobe the first surface reflects by in the lobe views
// (data/shader/trace/tracePath.h): they show none of its own emission.
int uLightingLobe;
int uTraceGeometry;
float uRadianceClamp;
// What the render state knows of this shading (render/pt/RenderStateRT.h): bit 2, the
// hits lie beyond the first bounce.
int uTraceFlags;
#define MAT_TRACE_AFTER_SECOND_HIT 4u

#if defined(ComponentShading) && defined(MAT_TRACE_PRIMARY)
// The lighting views' terms (negative: all; data/shader/mat/merge/lightMerge.frag): without
// bit 1 (albedo) the first surface takes the diffuse light a white surface would get.
int uShadingComponents;
#endif

#if defined(OutputFeatures) && defined(MAT_TRACE_PRIMARY)
// The CPU denoiser's guides of this sample at the first surface, over what the camera
// rays wrote there (the sub-mesh's colour and the geometric normal): the material's own
// albedo (diffuse plus specular reflectance, so maps and metals show) and its shading
// normal (normal maps apply), in the frame's two-layer 8-bit feature texture (albedo,
// then the normal as n * 0.5 + 0.5).
USE_LOADSTORE_TEXTURE2DARRAY(float, uFeatures, 7);

void matTraceSurfaceGuides(uint2 pixel, float3 albedo, float3 normal)
{
    uFeatures[uint3(pixel, 0u)] = float4(saturate(albedo), 1.0);
    uFeatures[uint3(pixel, 1u)] = float4(saturate(normal * 0.5 + 0.5), 1.0);
}
#endif

float3 matTraceSurfaceUnpackOct(uint word)
{
    float2 e = float2(float(word & 0xFFFFu), float(word >> 16)) / 65535.0 * 2.0 - 1.0;
    float3 n = float3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0)
        n.xy = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

uint matTraceSurfaceHalf2(float a, float b)
{
    return f32tof16(a) | (f32tof16(b) << 16);
}

// What light does under or through the surface, for the passes that follow it there
// (data/shader/trace/tracePath.h): the kind (0 neither, 1 it scatters beneath, 2 it
// refracts) and two words of halves: the scatter radius per channel in scene units and
// the largest of them, or the transmitted colour and the index of refraction.
uint3 matTraceSurfaceTransport(MaterialState m)
{
#if defined(MAT_TRACE_SUBSURFACE)
    float3 radius = all(isfinite(m.scatterColor)) ? clamp(m.scatterColor, 0.0, 65000.0) : float3(0.0, 0.0, 0.0);
    float depth = max(radius.r, max(radius.g, radius.b));
    return depth > 0.0 ? uint3(1u, matTraceSurfaceHalf2(radius.r, radius.g), matTraceSurfaceHalf2(radius.b, depth))
                       : uint3(0u, 0u, 0u);
#elif defined(MAT_TRACE_REFRACTION)
    float3 tint = all(isfinite(m.transmission)) ? saturate(m.transmission) : float3(0.0, 0.0, 0.0);
    float ior = isfinite(m.ior) ? clamp(m.ior, 1.0, 4.0) : 1.5;
    return max(tint.r, max(tint.g, tint.b)) > 0.0
               ? uint3(2u, matTraceSurfaceHalf2(tint.r, tint.g), matTraceSurfaceHalf2(tint.b, ior))
               : uint3(0u, 0u, 0u);
#else
    return uint3(0u, 0u, 0u);
#endif
}

#if defined(MATERIAL_TEXTURE_GRADS) && defined(MAT_TRACE_PRIMARY)
// The first surfaces lie on a pixel grid, so the texture coordinates' step to the next
// pixel comes from the neighbouring hits of the same sub-mesh: of the two sides the
// shorter step, so a seam or an edge on one side does not blur the pixel; zero (level
// 0) where neither side holds that sub-mesh.
float2 matTraceSurfaceStep(int2 pixel, int2 axis, uint geometry, float2 uv)
{
    float2 best = float2(0.0, 0.0);
    bool found = false;
    for (int side = -1; side <= 1; side += 2) {
        int2 q = pixel + axis * side;
        if (any(q < int2(0, 0)) || q.x >= uTraceSize.x || q.y >= uTraceSize.y)
            continue;
        uint k = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
        if (bPathStates[2u * k].w < 0.5 || asuint(bPathHits[2u * k].w) != geometry)
            continue;
        float2 step = (bPathAttribs[2u * k].xy - uv) * float(side);
        if (!all(isfinite(step)))
            continue;
        if (!found || dot(step, step) < dot(best, best))
            best = step;
        found = true;
    }
    return best;
}
#endif

// Whether this program shades a hit on sub-mesh g: the one sub-mesh it was dispatched
// for, or with TRACE_GROUP_HITS any sub-mesh of its group (whose records it then reads).
bool matTraceSurfaceOwns(uint g)
{
#ifdef TRACE_GROUP_HITS
    if (g >= uint(uTraceGeometryCount) || bTraceGeometryGroups[g] != uint(uTraceGroup))
        return false;
    gMatTraceRecord = bRenderableShading[g].y * uint(uMaterialRecordWords);
    return true;
#else
    return g == uint(uTraceGeometry);
#endif
}

void matTraceSurfacePixel(uint2 pixel)
{
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 state = bPathStates[2u * p];
    float4 head = bPathHits[2u * p];
    if (state.w < 0.5 || !matTraceSurfaceOwns(asuint(head.w)))
        return;
    float4 frame = bPathHits[2u * p + 1u];
    float4 attribs = bPathAttribs[2u * p];
    float3 incoming = bPathAttribs[2u * p + 1u].xyz;
    float3 n = normalize(frame.xyz);
    uint tangentWord = asuint(attribs.z);
    float3 t;
    if (tangentWord != 0u) {
        t = matTraceSurfaceUnpackOct(tangentWord);
    } else {
        t = abs(n.x) > 0.9 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
        t = normalize(cross(t, n));
    }
    t = normalize(t - n * dot(t, n) + float3(0.0, 0.0, 1e-9));

    MaterialState m;
    m.position = head.xyz;
    m.vertexNormal = n;
    m.tangent = t;
    m.bitangent = cross(n, t) * attribs.w;
    m.view = -normalize(incoming + float3(0.0, 0.0, 1e-12));
    m.texCoord = float4(attribs.xy, attribs.xy);
    m.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    m.objectPosition = head.xyz;
    m.objectNormal = n;
    m.screenPosition = float2(pixel) + 0.5;
    m.frontFacing = true;
    m.layer = 0u;
#if defined(MATERIAL_TEXTURE_GRADS) && defined(MAT_TRACE_PRIMARY)
    float2 stepX = matTraceSurfaceStep(int2(pixel), int2(1, 0), asuint(head.w), attribs.xy);
    float2 stepY = matTraceSurfaceStep(int2(pixel), int2(0, 1), asuint(head.w), attribs.xy);
    gMatTexCoordDx = float4(stepX, stepX);
    gMatTexCoordDy = float4(stepY, stepY);
#endif
    matEvaluateSurface(m);
#ifdef MAT_HAS_NORMAL_ADJUST
    m.normal = matNormalAdjust(m.normal, m.vertexNormal, m.view);
#endif
#if defined(ComponentShading) && defined(MAT_TRACE_PRIMARY)
    if (uShadingComponents >= 0 && (uint(uShadingComponents) & 1u) == 0u) {
        m.diffuse = float3(1.0, 1.0, 1.0);
        m.albedo = float3(1.0, 1.0, 1.0);
    }
#endif

    float3 specular = float3(0.0, 0.0, 0.0);
#if defined(MAT_HAS_REFLECTION)
    specular = m.specular;
#endif
    float3 shading = m.normal;
    // A map that turns the normal away from the geometry keeps the vertex normal.
    shading = dot(shading, shading) > 1e-12 && all(isfinite(shading)) ? normalize(shading) : n;
    if (dot(shading, n) <= 0.0)
        shading = n;
    bPathHits[2u * p + 1u] = float4(shading, frame.w);

    uint3 transport = matTraceSurfaceTransport(m);
    float3 diffuse = clamp(m.diffuse, 0.0, 1.0);
#if defined(MATERIAL_PASS_HYBRID_PRIMARYHIT)
    // The hybrid's first hits that let light through show what lies behind them (its
    // refraction pass) instead of a diffuse part: their colour is the tint.
    if (transport.x == 2u)
        diffuse = float3(0.0, 0.0, 0.0);
#endif
    specular = clamp(specular, 0.0, 1.0);
#if defined(OutputFeatures) && defined(MAT_TRACE_PRIMARY)
    matTraceSurfaceGuides(pixel, clamp(diffuse + specular, 0.0, 1.0), shading);
#endif
    float3 emission = all(isfinite(m.emissive)) ? clamp(m.emissive, 0.0, 65000.0) : float3(0.0, 0.0, 0.0);
    float roughness = isfinite(m.roughness) ? saturate(m.roughness) : 1.0;
    bPathSurface[2u * p] = uint4(matTraceSurfaceHalf2(diffuse.r, diffuse.g), matTraceSurfaceHalf2(diffuse.b, roughness),
                                 matTraceSurfaceHalf2(specular.r, specular.g), matTraceSurfaceHalf2(specular.b, 1.0));
    bPathSurface[2u * p + 1u] = uint4(matTraceSurfaceHalf2(emission.r, emission.g),
                                      matTraceSurfaceHalf2(emission.b, float(transport.x)), transport.yz);

    bool directEmission = (uint(uTraceFlags) & MAT_TRACE_AFTER_SECOND_HIT) == 0u;
    float3 added = state.xyz * emission * (uLightingSplit == 0 || (uLightingSplit == 1) == directEmission ? 1.0 : 0.0);
    if (uTraceSize.z == 0 && uLightingLobe != 0)
        added = float3(0.0, 0.0, 0.0);
    if (max(added.r, max(added.g, added.b)) > 0.0) {
        added = min(added, float3(uRadianceClamp, uRadianceClamp, uRadianceClamp));
        bPathStates[2u * p + 1u] = float4(bPathStates[2u * p + 1u].xyz + added, 0.0);
    }
}

#ifdef TRACE_QUEUED_HITS
// One thread a queued live path (data/shader/trace/tracePathQueue.h); the
// program shades the hits of its own sub-mesh among them.
#include "data/shader/trace/tracePathQueue.h"

void matTraceSurfaceQueued(uint3 group, uint thread)
{
    uint p;
    if (tracePathQueueEntry(group, thread, p))
        matTraceSurfacePixel(uint2(p % uint(uTraceSize.x), p / uint(uTraceSize.x)));
}
#endif

#ifdef TRACE_SORTED_HITS
// The hits sorted by shading group (data/shader/trace/traceSortHits.comp): this
// dispatch covers its group's range (uTraceSortRange) alone, 64 hits a group of 8 x 8
// threads.
USE_LOADSTORE_BUFFER(uint, bTraceSortedHits, 9);
USE_LOADSTORE_BUFFER(uint, bTraceSortRanges, 10);
USE_LOADSTORE_BUFFER(uint, bTraceSortArguments, 11);
int uTraceSortRange;

void matTraceSurfaceSorted(uint3 group, uint thread)
{
    uint g = uint(uTraceSortRange);
    // Groups past 65,535 come in rows of the sub-mesh's group count.
    uint i = (group.y * bTraceSortArguments[3u * g] + group.x) * 64u + thread;
    if (i >= bTraceSortRanges[4u * g + 1u])
        return;
    uint p = bTraceSortedHits[bTraceSortRanges[4u * g] + i];
    matTraceSurfacePixel(uint2(p % uint(uTraceSize.x), p / uint(uTraceSize.x)));
}
#endif

#endif
