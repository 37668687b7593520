#ifndef TRACE_RAY_GENERIC_H
#define TRACE_RAY_GENERIC_H

// Rays against the scene on the software path: a walk of the scene's top-level BVH over
// the instances' world boxes, then, in each instance reached, a walk of its mesh BVH in
// object space (data/shader/trace/generic/bvh2.h). Tables (records as the scene
// structure writes them, render/SceneAccelerationStructure.h):
//   bTopLevelBVH            two-wide nodes; a leaf is (first geometry, instance)
//   bTopLevelBVHInstances   16 words an instance: flags, index buffer's global index
//                           (positions at the next index), node base, reference base,
//                           world to object as four columns of three floats
//   bBottomLevelBVH, bBottomLevelBVHRefs   the mesh BVH arenas
//   uSceneInstanceCount     0: nothing to hit
// With TraceTransparency a candidate hit on a cutout (kind 1) or dithered (kind 2)
// sub-mesh of an instance that is not all opaque samples the sub-mesh's opacity in the
// transparency atlas at the triangle's texture coordinates: a cutout lets the ray
// through below its cutoff, a dithered surface with the probability 1 - opacity (a
// hash of the ray and the triangle decides). Tables (render/SceneAccelerationStructure.h,
// render/TransparencyAtlas.h):
//   bGeometryDescs             16 bytes a scene geometry (= traced sub-mesh): sample
//                              base and mode, first triangle, coordinate range
//   bTransparencyIndices       a word a sub-mesh: atlas texture, kind, triplanar, bit 31
//                              for non-default sample settings
//   bTransparencySampleDescs   16 bytes a sub-mesh (then the further layers)
//   bTransparencySampleCoords  the mesh structures' 12-byte sampling entries
// UDIM grids sample the tile's texture, the fallback outside the grid. With
// TraceTransparencyTriplanar a triplanar sub-mesh projects the hit along its
// projector's three axes, as the material does, and blends the three samples by the
// normal in projector space; without its projector it counts as opaque:
//   bTransparencyProjectors     24 floats a sub-mesh: object to projector (x, y, z axes
//                               and translation), then the normal transform, whose
//                               tenth float is the blend sharpness
//   uTransparencyProjectorCount the records bound
// A material with further visible layers (its base entry's w3 steps to them) blends
// each layer's opacity over the ones below, by the layer's blend mode and its weight:
// the blend-weight texture of a mask or height layer sampled at the hit's coordinates,
// the layer's channel of the hit's vertex colour for a vertex colour layer (1 for a mesh
// without colours), 1 without a compositor. The base layer's kind and cutoff then
// decide on the blend. The layers' atlas textures follow the base's, one a layer
// (1 + rows × columns a UDIM layer):
//   uTransparencyAtlasCompositorBaseIndex  first blend-weight texture; -1 for none
//   bTransparencyMeshes        8 words a renderable (= instance): word 1 its attribute
//                              records' global index, 3 flags (2: packed coordinates),
//                              4 words a vertex, 5-6 the packed coordinates' offsets,
//                              7 its RGBA8 vertex colours' global index (0: none)
//   uTransparencyMeshCount     the records bound
// Triplanar layers project along the sub-mesh's projector; their masks read the mesh's
// texture coordinates through its record.

#define TRACE_SCENE_GENERIC 1

USE_RAWBUFFER(bTopLevelBVH);
USE_RAWBUFFER(bTopLevelBVHInstances);
USE_RAWBUFFER(bBottomLevelBVH);
USE_RAWBUFFER(bBottomLevelBVHRefs);
USE_GLOBAL_RAWBUFFER(gTraceMeshBuffers, 3);
int uSceneInstanceCount;

#define TRACE_INSTANCE_OPAQUE 1u
#define TRACE_INSTANCE_CULL_BACK_FACES 16u
#define TRACE_INSTANCE_INDEX16 32u

struct TraceSceneHit {
    uint instance;   // 0xFFFFFFFF: none
    uint geometry;   // scene geometry index
    uint primitive;  // triangle index within the mesh
    float t;
    float2 uv;       // barycentrics of vertices 1 and 2
    float3 normal;   // world-space geometric normal, facing the ray's origin side of the triangle's winding
    bool frontFacing;
};

// The instance being walked; set before its mesh walk.
static uint gTraceInstance;
static uint gTraceMeshBuffer;
static uint gTraceFirstGeometry;
static bool gTraceOpaque;
static bool gTraceIndex16;
static bool gTraceCull;
// Of the nearest triangle found so far (each accepted test is nearer than the last).
static float3 gTraceObjectNormal;
static bool gTraceFront;

uint traceMeshIndex(uint i)
{
    if (gTraceIndex16) {
        uint word = resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer).Load(i >> 1);
        return (i & 1u) != 0u ? word >> 16 : word & 0xFFFFu;
    }
    return resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer).Load(i);
}

float3 traceMeshPosition(uint v)
{
    uint base = v * 3u;
    return asfloat(uint3(resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base),
                         resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base + 1u),
                         resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base + 2u)));
}

#ifdef TraceTransparency
USE_RAWBUFFER(bGeometryDescs);
USE_RAWBUFFER(bTransparencyIndices);
USE_RAWBUFFER(bTransparencySampleDescs);
struct TraceSampleEntry {
    uint a;
    uint b;
    uint c;
};
USE_STRUCTUREDBUFFER(TraceSampleEntry, bTransparencySampleCoords);
USE_GLOBAL_TEXTURE2D(gTransparencyAtlas, 2);
USE_SAMPLER(sTransparencySamplerRepeat);
USE_SAMPLER(sTransparencySamplerClamp);
int uTransparencyAtlasBaseIndex;
int uTransparencyAtlasCompositorBaseIndex;
USE_RAWBUFFER(bTransparencyMeshes);
int uTransparencyMeshCount;
#ifdef TraceTransparencyTriplanar
USE_RAWBUFFER(bTransparencyProjectors);
int uTransparencyProjectorCount;
#endif

#define TRACE_KIND_CUTOUT 1u
#define TRACE_KIND_DITHER 2u

uint traceTransparencyHash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float2 traceUnpackCoord(uint word, float2 range)
{
    return float2((float)(word & 0xFFFFu), (float)(word >> 16)) * (1.0 / 32767.5) + range;
}

// A sample descriptor's scale, then rotation, then offset (the scale halves' sign bits
// mark the wrap: clamp, mirror) for a descriptor without the default settings.
float2 traceTransformUV(uint4 desc, float2 uv, out bool clampWrap)
{
    float2 scale = float2(f16tof32(desc.x & 0x7FFFu), f16tof32((desc.x >> 16) & 0x7FFFu));
    float2 offset = float2(f16tof32(desc.y & 0xFFFFu), f16tof32(desc.y >> 16));
    float2 rotation = float2(f16tof32(desc.z & 0xFFFFu), f16tof32(desc.z >> 16));
    float2 s = uv * scale;
    uv = float2(rotation.x * s.x - rotation.y * s.y, rotation.y * s.x + rotation.x * s.y) + offset;
    clampWrap = (desc.x & 0x8000u) != 0u;
    if ((desc.x & 0x80000000u) != 0u)
        uv = 1.0 - abs(frac(uv * 0.5) * 2.0 - 1.0);  // mirror
    return uv;
}

float traceAtlasOpacity(uint atlasIndex, float2 uv, bool clampWrap)
{
    return clampWrap
               ? resourceByIndex(gTransparencyAtlas, atlasIndex).SampleLevel(sTransparencySamplerClamp, uv, 0.0).r
               : resourceByIndex(gTransparencyAtlas, atlasIndex).SampleLevel(sTransparencySamplerRepeat, uv, 0.0).r;
}

// A layer's opacity at the hit's texture coordinates: a UDIM layer samples the tile's
// texture (row v, column u; they follow the 1×1 fallback row by row), or the fallback
// outside the grid; others transform the coordinates when their settings are not the
// defaults.
float traceLayerOpacity(uint atlasIndex, uint4 desc, bool transformed, float2 uv)
{
    bool clampWrap = false;
    if ((desc.x & 0xFFFF0000u) == 0x7E000000u) {
        float2 tile = floor(uv);
        uint rows = (desc.x >> 8) & 0xFFu;
        uint columns = desc.x & 0xFFu;
        if (tile.x >= 0.0 && tile.y >= 0.0 && tile.x < (float)columns && tile.y < (float)rows)
            atlasIndex += 1u + (uint)tile.y * columns + (uint)tile.x;
        uv -= tile;
        clampWrap = true;
    } else if (transformed) {
        uv = traceTransformUV(desc, uv, clampWrap);
    }
    return traceAtlasOpacity(atlasIndex, uv, clampWrap);
}

// The atlas textures a layer takes: the UDIM fallback and tiles, or one.
uint traceLayerTextureCount(uint4 desc)
{
    return (desc.x & 0xFFFF0000u) == 0x7E000000u ? 1u + ((desc.x >> 8) & 0xFFu) * (desc.x & 0xFFu) : 1u;
}

// Layer opacity b over a with weight w by the layer's blend mode, as the material's layer
// blend does: Disabled, Standard, Add, Multiply, Overlay, Screen, Darken, Color Dodge,
// Color Burn, Linear Burn.
float traceBlendOpacity(float a, float b, float w, uint mode)
{
    float r = b;
    if (mode == 0u)
        return a;
    else if (mode == 2u)
        r = a + b;
    else if (mode == 3u)
        r = a * b;
    else if (mode == 4u)
        r = a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
    else if (mode == 5u)
        r = 1.0 - (1.0 - a) * (1.0 - b);
    else if (mode == 6u)
        r = min(a, b);
    else if (mode == 7u)
        r = a / max(1.0 - b, 1e-4);
    else if (mode == 8u)
        r = 1.0 - (1.0 - a) / max(b, 1e-4);
    else if (mode == 9u)
        r = a + b - 1.0;
    return lerp(a, r, saturate(w));
}

#ifdef TraceTransparencyTriplanar
float3 traceProjectorColumns(uint word, float4 p)
{
    float3 x = asfloat(uint3(rawLoad(bTransparencyProjectors, word), rawLoad(bTransparencyProjectors, word + 1u),
                             rawLoad(bTransparencyProjectors, word + 2u)));
    float3 y = asfloat(uint3(rawLoad(bTransparencyProjectors, word + 3u), rawLoad(bTransparencyProjectors, word + 4u),
                             rawLoad(bTransparencyProjectors, word + 5u)));
    float3 z = asfloat(uint3(rawLoad(bTransparencyProjectors, word + 6u), rawLoad(bTransparencyProjectors, word + 7u),
                             rawLoad(bTransparencyProjectors, word + 8u)));
    float3 w = asfloat(uint3(rawLoad(bTransparencyProjectors, word + 9u), rawLoad(bTransparencyProjectors, word + 10u),
                             rawLoad(bTransparencyProjectors, word + 11u)));
    return x * p.x + y * p.y + z * p.z + w * p.w;
}

// The opacity of sub-mesh g's triplanar layer at the object-space point and normal: the
// three planar samples (x along z-y, y along x-z, z along x-y, centred on the projector)
// weighted by the normal in projector space.
float traceTriplanarOpacity(uint g, uint atlasIndex, uint4 desc, bool transformed, float3 position, float3 normal)
{
    uint word = g * 24u;
    float3 p = traceProjectorColumns(word, float4(position, 1.0));
    float3 n = traceProjectorColumns(word + 12u, float4(normal, 0.0));
    n *= rsqrt(max(dot(n, n), 1e-30));
    float sharpness = asfloat(rawLoad(bTransparencyProjectors, word + 21u));
    float3 w = pow(abs(n) + 1e-5, float3(sharpness, sharpness, sharpness));
    w /= max(w.x + w.y + w.z, 1e-6);
    float2 uvs[3] = {p.zy + 0.5, p.xz + 0.5, p.xy + 0.5};
    float opacity = 0.0;
    for (uint k = 0u; k < 3u; ++k) {
        bool clampWrap = false;
        float2 uv = transformed ? traceTransformUV(desc, uvs[k], clampWrap) : uvs[k];
        opacity += w[k] * traceAtlasOpacity(atlasIndex, uv, clampWrap);
    }
    return opacity;
}
#endif

// The hit's mesh texture coordinates from its renderable's record; false without one.
bool traceMeshTexCoord(uint primitive, float u, float v, out float2 uv)
{
    uv = float2(0.0, 0.0);
    if (gTraceInstance >= (uint)uTransparencyMeshCount)
        return false;
    uint word = gTraceInstance * 8u;
    uint attribs = rawLoad(bTransparencyMeshes, word + 1u);
    if (attribs == 0u)
        return false;
    bool packed = (rawLoad(bTransparencyMeshes, word + 3u) & 2u) != 0u;
    uint stride = rawLoad(bTransparencyMeshes, word + 4u);
    float2 offset = asfloat(uint2(rawLoad(bTransparencyMeshes, word + 5u), rawLoad(bTransparencyMeshes, word + 6u)));
    float weights[3] = {1.0 - u - v, u, v};
    for (uint k = 0u; k < 3u; ++k) {
        uint at = traceMeshIndex(primitive * 3u + k) * stride + 2u;
        // Not ?: (both sides run): a packed record's last vertex has no word after it.
        float2 c;
        if (packed)
            c = traceUnpackCoord(resourceByIndex(gTraceMeshBuffers, attribs).Load(at), offset);
        else
            c = asfloat(uint2(resourceByIndex(gTraceMeshBuffers, attribs).Load(at),
                              resourceByIndex(gTraceMeshBuffers, attribs).Load(at + 1u)));
        uv += weights[k] * c;
    }
    return true;
}

// The hit's vertex colour at barycentrics (u, v) of the triangle; white without colours.
float4 traceVertexColor(uint primitive, float u, float v)
{
    if (gTraceInstance >= (uint)uTransparencyMeshCount)
        return float4(1.0, 1.0, 1.0, 1.0);
    uint colors = rawLoad(bTransparencyMeshes, gTraceInstance * 8u + 7u);
    if (colors == 0u)
        return float4(1.0, 1.0, 1.0, 1.0);
    float4 c = float4(0.0, 0.0, 0.0, 0.0);
    float weights[3] = {1.0 - u - v, u, v};
    for (uint k = 0u; k < 3u; ++k) {
        uint word = resourceByIndex(gTraceMeshBuffers, colors).Load(traceMeshIndex(primitive * 3u + k));
        c += weights[k] * float4((float)(word & 0xFFu), (float)((word >> 8) & 0xFFu), (float)((word >> 16) & 0xFFu),
                                 (float)(word >> 24)) * (1.0 / 255.0);
    }
    return c;
}

// A further layer's blend weight at the hit by the material's layering mode: its
// blend-weight texture at the coordinates (mask, height), its channel of the vertex
// colour, else 1.
float traceLayerWeight(uint layeringMode, uint4 layer, float2 uv, float4 vertexColor)
{
    if ((layeringMode == 1u || layeringMode == 3u) && uTransparencyAtlasCompositorBaseIndex >= 0) {
        uint weights = (uint)uTransparencyAtlasCompositorBaseIndex + (layer.w & 0xFFFFFu);
        return resourceByIndex(gTransparencyAtlas, weights).SampleLevel(sTransparencySamplerRepeat, uv, 0.0).r;
    }
    if (layeringMode == 2u) {
        uint channel = layer.w & 3u;
        return channel == 0u ? vertexColor.x : (channel == 1u ? vertexColor.y : (channel == 2u ? vertexColor.z : vertexColor.w));
    }
    return 1.0;
}

// Whether the surface is there at barycentrics (u, v) of the triangle (p0, p0 + e1,
// p0 + e2 in object space) for this ray.
bool traceSurfacePresent(uint geometry, uint primitive, float u, float v, float3 p0, float3 e1, float3 e2,
                         float3 origin, float3 dir)
{
    if (gTraceOpaque)
        return true;
    uint g = gTraceFirstGeometry + geometry;
    uint word = rawLoad(bTransparencyIndices, g);
    uint kind = (word >> 16) & 0x3FFFu;
    if (kind != TRACE_KIND_CUTOUT && kind != TRACE_KIND_DITHER)
        return true;
    uint4 desc = rawLoad4(bTransparencySampleDescs, g * 4u);
    uint atlasIndex = (uint)uTransparencyAtlasBaseIndex + (word & 0xFFFFu);
    float2 uv = float2(0.0, 0.0);
    bool triplanar = (word & 0x40000000u) != 0u;
    if (triplanar) {
#ifdef TraceTransparencyTriplanar
        if (g >= (uint)uTransparencyProjectorCount)
            return true;
#else
        return true;
#endif
    } else {
        uint4 record = rawLoad4(bGeometryDescs, g * 4u);
        bool unpacked = (record.x & 1u) != 0u;
        uint entry = (record.x >> 1) + primitive * (unpacked ? 2u : 1u);
        TraceSampleEntry e0 = bTransparencySampleCoords[entry];
        float2 uv0, uv1, uv2;
        if (unpacked) {
            TraceSampleEntry e1 = bTransparencySampleCoords[entry + 1u];
            uv0 = asfloat(uint2(e0.a, e0.b));
            uv1 = asfloat(uint2(e0.c, e1.a));
            uv2 = asfloat(uint2(e1.b, e1.c));
        } else {
            float2 range = asfloat(record.zw);
            uv0 = traceUnpackCoord(e0.a, range);
            uv1 = traceUnpackCoord(e0.b, range);
            uv2 = traceUnpackCoord(e0.c, range);
        }
        uv = uv0 * (1.0 - u - v) + uv1 * u + uv2 * v;
    }
    uint next = desc.w & 0x7FFFu;
    uint layeringMode = (desc.w >> 15) & 3u;
    float4 vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    if (next != 0u) {
        if (layeringMode == 2u)
            vertexColor = traceVertexColor(primitive, u, v);
        // Triplanar sample entries hold no coordinates: masks read the mesh's own, and
        // weigh 1 without them. (HLSL's && evaluates both sides: nested, so that the
        // coordinates of other hits stay.)
        if (triplanar && (layeringMode == 1u || layeringMode == 3u)) {
            if (!traceMeshTexCoord(primitive, u, v, uv))
                layeringMode = 0u;
        }
    }
    // The base layer, then each further one blended over what is below; one sampling
    // call site for all of them keeps the program small.
    float3 position = p0 + e1 * u + e2 * v;
    float3 normal = cross(e1, e2);
    bool transformed = (word & 0x80000000u) != 0u;
    uint4 layer = desc;
    uint at = g + next;
    float opacity = 0.0;
    // A material has at most 64 layers.
    for (uint k = 0u; k < 64u; ++k) {
        float b;
#ifdef TraceTransparencyTriplanar
        if (triplanar)
            b = traceTriplanarOpacity(g, atlasIndex, layer, transformed, position, normal);
        else
#endif
            b = traceLayerOpacity(atlasIndex, layer, transformed, uv);
        // An if, not ?: (HLSL runs both sides): the base layer must not read a weight.
        if (k == 0u) {
            opacity = b;
            if (next == 0u)
                break;
        } else {
            float w = traceLayerWeight(layeringMode, layer, uv, vertexColor);
            opacity = traceBlendOpacity(opacity, b, w, (layer.w >> 27) & 15u);
            if ((layer.w & 0x80000000u) == 0u)
                break;
        }
        atlasIndex += traceLayerTextureCount(layer);
        layer = rawLoad4(bTransparencySampleDescs, at * 4u);
        ++at;
        transformed = true;
    }
    if (kind == TRACE_KIND_CUTOUT)
        return opacity >= float(desc.w >> 20) * (1.0 / 4095.0);
    uint h = traceTransparencyHash(primitive ^ traceTransparencyHash(g ^ traceTransparencyHash(
                 asuint(origin.x) ^ traceTransparencyHash(asuint(origin.y) ^ traceTransparencyHash(
                 asuint(origin.z) ^ traceTransparencyHash(asuint(dir.x) ^ asuint(dir.y) * 3u ^ asuint(dir.z) * 7u))))));
    return opacity > float(h >> 8) * (1.0 / 16777216.0);
}
#endif

bool bvh2IntersectTriangle(uint geometry, uint primitive, float3 origin, float3 dir, float tmin, inout float t,
                           inout float2 uv)
{
    float3 p0 = traceMeshPosition(traceMeshIndex(primitive * 3u));
    float3 e1 = traceMeshPosition(traceMeshIndex(primitive * 3u + 1u)) - p0;
    float3 e2 = traceMeshPosition(traceMeshIndex(primitive * 3u + 2u)) - p0;
    float3 h = cross(dir, e2);
    float det = dot(e1, h);
    // det > 0: the triangle winds counter-clockwise as the ray sees it (its front).
    if (!(abs(det) > 1e-20) || (gTraceCull && det < 0.0))
        return false;
    float inv = 1.0 / det;
    float3 s = origin - p0;
    float u = inv * dot(s, h);
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    float3 q = cross(s, e1);
    float v = inv * dot(dir, q);
    if (!(v >= 0.0 && u + v <= 1.0))
        return false;
    float d = inv * dot(e2, q);
    if (!(d > tmin && d < t))
        return false;
#ifdef TraceTransparency
    if (!traceSurfacePresent(geometry, primitive, u, v, p0, e1, e2, origin, dir))
        return false;
#endif
    t = d;
    uv = float2(u, v);
    gTraceObjectNormal = cross(e1, e2);
    gTraceFront = det > 0.0;
    return true;
}

#include "data/shader/trace/generic/bvh2.h"

// Walks instance i's mesh; true when it holds a hit nearer than hit.t.
bool traceSceneInstance(uint i, uint firstGeometry, float3 origin, float3 dir, float tmin, inout Bvh2Hit hit)
{
    uint4 head = rawLoad4(bTopLevelBVHInstances, i * 16u);
    if (head.z == 0xFFFFFFFFu)
        return false;  // no committed BVH: kept for its index, never hit
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 12u));
    // Columns: (c0.xyz), (c0.w, c1.xy), (c1.zw, c2.x), translation (c2.yzw).
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x), w = c2.yzw;
    float3 o = x * origin.x + y * origin.y + z * origin.z + w;
    float3 d = x * dir.x + y * dir.y + z * dir.z;
    gTraceInstance = i;
    gTraceMeshBuffer = head.y;
    gTraceFirstGeometry = firstGeometry;
    gTraceOpaque = (head.x & TRACE_INSTANCE_OPAQUE) != 0u;
    gTraceIndex16 = (head.x & TRACE_INSTANCE_INDEX16) != 0u;
#ifdef TraceCullBackFaces
    gTraceCull = (head.x & TRACE_INSTANCE_CULL_BACK_FACES) != 0u;
#else
    gTraceCull = false;
#endif
    uint before = hit.primitive;
    float tBefore = hit.t;
    bvh2Trace(head.z, head.w, o, d, tmin, hit);
    return hit.t < tBefore || hit.primitive != before;
}

// The world-space hit record of a mesh walk's hit on an instance.
void traceSceneHitOf(Bvh2Hit hit, uint instance, uint firstGeometry, float3 objectNormal, bool front,
                     out TraceSceneHit result)
{
    // Normals go by the inverse transpose: n_world = transpose(worldToObject) n_object.
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, instance * 16u + 12u));
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x);
    float3 n = float3(dot(x, objectNormal), dot(y, objectNormal), dot(z, objectNormal));
    result.instance = instance;
    result.geometry = firstGeometry + hit.geometry;
    result.primitive = hit.primitive;
    result.t = hit.t;
    result.uv = hit.uv;
    result.normal = dot(n, n) > 0.0 ? normalize(n) : float3(0.0, 0.0, 1.0);
    result.frontFacing = front;
}

#ifdef TraceObject
// Per sub-mesh geometry g: the renderable (instance) it belongs to and that renderable's
// first geometry.
USE_RAWBUFFER(bTopLevelBVHTraversables);
#endif

// traceSceneFrom's g for a walk of the whole scene.
#define TRACE_SCENE_WHOLE 0xFFFFFFFFu

// The nearest hit in (tmin, tmax) (with TraceAcceptFirstHit: the first found) in the
// whole scene, or with TraceObject on the renderable that holds geometry g alone (the one
// a raster pass saw at the pixel: no walk of the scene's top level). One walk for both,
// so a program that asks for both from one call site inlines the mesh walk once.
bool traceSceneFrom(uint g, float3 origin, float3 dir, float tmin, float tmax, out TraceSceneHit result)
{
    result.instance = 0xFFFFFFFFu;
    result.geometry = 0xFFFFFFFFu;
    result.primitive = 0xFFFFFFFFu;
    result.t = tmax;
    result.uv = float2(0.0, 0.0);
    result.normal = float3(0.0, 0.0, 1.0);
    result.frontFacing = true;
    if (uSceneInstanceCount <= 0)
        return false;
    // (first geometry, instance) of the one renderable to walk; instance ~0: the scene.
    uint2 alone = uint2(0u, 0xFFFFFFFFu);
#ifdef TraceObject
    if (g != TRACE_SCENE_WHOLE) {
        uint2 record = rawLoad2(bTopLevelBVHTraversables, g * 2u);
        if (record.x >= (uint)uSceneInstanceCount)
            return false;
        alone = uint2(record.y, record.x);
    }
#endif
    Bvh2Hit hit = bvh2Miss(tmax);
    uint hitInstance = 0xFFFFFFFFu;
    uint hitFirstGeometry = 0u;
    float3 objectNormal = float3(0.0, 0.0, 1.0);
    bool front = true;
    float3 inv = bvh2InverseDirection(dir);
    float3 scaled = origin * inv;
    uint stack[BVH2_STACK];
    uint depth = 0u;
    uint node = 0u;
    for (;;) {
        uint word = node * 16u;
        uint next, later, leafCount;
        // Leaves are walked after both children are looked at, from one place: the mesh
        // walk is inlined once instead of once a child.
        uint2 leaves[2];  // (first geometry, instance)
        if (alone.y != 0xFFFFFFFFu) {
            // The one renderable stands in for the top level: a single leaf, then done.
            next = BVH2_INTERIOR;
            later = BVH2_INTERIOR;
            leafCount = 1u;
            leaves[0] = alone;
            leaves[1] = alone;
        } else {
            bvh2VisitNode(asfloat(rawLoad4(bTopLevelBVH, word)), asfloat(rawLoad4(bTopLevelBVH, word + 4u)),
                          asfloat(rawLoad4(bTopLevelBVH, word + 8u)), rawLoad4(bTopLevelBVH, word + 12u), inv,
                          scaled, tmin, hit.t, next, later, leafCount, leaves[0], leaves[1]);
        }
        for (uint k = 0u; k < leafCount; ++k) {
            if (leaves[k].y < (uint)uSceneInstanceCount && traceSceneInstance(leaves[k].y, leaves[k].x & 0x0FFFFFFFu, origin, dir, tmin, hit)) {
                hitInstance = leaves[k].y;
                hitFirstGeometry = leaves[k].x & 0x0FFFFFFFu;
                objectNormal = gTraceObjectNormal;
                front = gTraceFront;
            }
        }
#ifdef TraceAcceptFirstHit
        if (hitInstance != 0xFFFFFFFFu)
            break;
#endif
        if (later != BVH2_INTERIOR && depth < BVH2_STACK)
            stack[depth++] = later;
        if (next == BVH2_INTERIOR) {
            if (depth == 0u)
                break;
            next = stack[--depth];
        }
        node = next;
    }
    if (hitInstance == 0xFFFFFFFFu)
        return false;
    traceSceneHitOf(hit, hitInstance, hitFirstGeometry, objectNormal, front, result);
    return true;
}

// The nearest hit in (tmin, tmax) (with TraceAcceptFirstHit: the first found).
bool traceScene(float3 origin, float3 dir, float tmin, float tmax, out TraceSceneHit result)
{
    return traceSceneFrom(TRACE_SCENE_WHOLE, origin, dir, tmin, tmax, result);
}

#ifdef TraceObject
// The nearest hit in (tmin, tmax) on the renderable that holds geometry g alone.
bool traceSceneObject(uint g, float3 origin, float3 dir, float tmin, float tmax, out TraceSceneHit result)
{
    return traceSceneFrom(g, origin, dir, tmin, tmax, result);
}
#endif

#endif
