#if defined(MATERIAL_SURFACE_FILL) && defined(SPLINE_TUBE)
// A material surface fill laying a Tube stroke: the tile's sub-meshes flat in UV, or one
// quad per block over the tile's surface; the pixel stage evaluates the material where
// the tube places it.
#ifdef SPARSE_QUADS
#include "data/shader/paint/sparsequads.vert"
#else
#include "data/shader/paint/tubemesh.vert"
#endif
#else
// The vertex stage of the raster material passes: object to clip space through the
// pass's matrices, displacement first when the material has it. Lighting-space values
// (view space, the sky's lighting space or world space, by pass) go to the pixel stage.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/matVertex.h"
#include "data/shader/mat/matDeformRecord.h"

#ifdef COMPUTE_MOTION_VECTOR
float4x4 uCurrentModelViewProjectionMatrix;
float4x4 uPreviousModelViewProjectionMatrix;
#endif
#ifdef MATERIAL_PASS_VELOCITY
// The velocity pass binds only its four matrices; normals stay in view space.
float4x4 uCurrentModelViewMatrix;
#define uModelViewProjectionMatrix uCurrentModelViewProjectionMatrix
#define uModelLightMatrix uCurrentModelViewMatrix
#define uNormalMatrix uCurrentModelViewMatrix
#else
float4x4 uModelViewProjectionMatrix;
float4x4 uModelLightMatrix;
float4x4 uNormalMatrix;
#endif

#ifdef BAKE_FROM_HITS
// Bake maps shaded from the traced hits: the destination mesh of the bake
// (bake/engine/BakerDestinationMesh.h) only places the texel through the bake's
// layout; the surface is the source's, read in the pixel stage.
float4 uScaleBias;
#endif

#ifdef MATERIAL_SURFACE_FILL
// A material surface fill: the paint pass over the whole tile (u, v) named by
// uSurfaceFillTile (1, 1, -2u, -2v), six vertices and no mesh.
float4 uSurfaceFillTile;
#endif

#if defined(COLOR_SAMPLE) && defined(VERT_MESHPULL)
// Colour sampling reads one point of one triangle: the weights of its corners 1 and 2
// (corner 0 takes the rest). Every corner of the draw carries that point's vertex and
// the three cover the whole target, so whichever pixel the target has shows the point,
// on an edge of the triangle too, at the finest level of the material's maps (the
// interpolants do not vary across the pixel).
float2 uSampleWeights;

MaterialVertex matSamplePoint(uint vertexId)
{
    uint first = vertexId - vertexId % 3u;
    float3 w = float3(1.0 - uSampleWeights.x - uSampleWeights.y, uSampleWeights.x, uSampleWeights.y);
    MaterialVertex c0 = matPullVertex(first);
    MaterialVertex c1 = matPullVertex(first + 1u);
    MaterialVertex c2 = matPullVertex(first + 2u);
    MaterialVertex v;
    v.position = c0.position * w.x + c1.position * w.y + c2.position * w.z;
    v.normal = normalize(c0.normal * w.x + c1.normal * w.y + c2.normal * w.z + float3(0.0, 0.0, 1e-7));
    v.tangent = c0.tangent * w.x + c1.tangent * w.y + c2.tangent * w.z;
    v.bitangent = c0.bitangent * w.x + c1.bitangent * w.y + c2.bitangent * w.z;
    v.texCoord = c0.texCoord * w.x + c1.texCoord * w.y + c2.texCoord * w.z;
    v.color = c0.color * w.x + c1.color * w.y + c2.color * w.z;
    return v;
}
#endif

#if !defined(VERT_MESHPULL) && !defined(MATERIAL_EXPORT_MAPS) && !defined(BAKE_FROM_HITS) && \
    !defined(MATERIAL_SURFACE_FILL)
// A direction stored as trunc((c / 2 + 0.5) * 1022 + 0.5) in a normalised 10-bit field.
float3 matUnpackDirection(float3 u) { return (u * (1023.0 / 1022.0) - 0.5) * 2.0; }

// The mesh buffer's texture-coordinate ranges, one per set: the offset its coordinates
// were stored from, or NaN for a set stored as plain floats.
float2 uTexCoordRange0;
float2 uTexCoordRange1;
// A packed coordinate is trunc((c - offset) * 32767.5 + 0.5) in a normalised 16-bit
// field, which reads as q / 65535: c = offset + 2 * value.
float2 matUnpackTexCoord(float2 stored, float2 range)
{
    return isnan(range.x) || isnan(range.y) ? stored : stored * 2.0 + range;
}
#endif

BEGIN_PARAMS
#ifdef BAKE_FROM_HITS
    INPUT0(vec2, inBakeUV)
#elif !defined(VERT_MESHPULL) && !defined(MATERIAL_EXPORT_MAPS) && !defined(MATERIAL_SURFACE_FILL)
    // The mesh buffer's streams: directions packed 10:10:10 (the tangent's top bits
    // carry the handedness), two texture-coordinate sets and the colour.
    INPUT0(vec3, inPosition)
    INPUT1(vec4, inTangent)
    INPUT2(vec4, inNormal)
    INPUT3(vec2, inTexCoord)
    INPUT4(vec2, inTexCoord2)
    INPUT5(vec4, inColor)
#endif
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vPosition)
    OUTPUT1(vec3, vNormal)
    OUTPUT2(vec3, vTangent)
    OUTPUT3(vec3, vBitangent)
    OUTPUT4(vec4, vTexCoord)
    OUTPUT5(vec4, vColor)
    OUTPUT6(vec3, vObjectPosition)
    OUTPUT7(vec3, vObjectNormal)
#ifdef USE_BARYCENTRICS
    OUTPUT8(vec3, vBarycentrics)
    OUTPUT9(uint, vPrimitive)
#endif
#ifdef COMPUTE_MOTION_VECTOR
    OUTPUT10(vec4, vCurrentClip)
    OUTPUT11(vec4, vPreviousClip)
#endif
END_PARAMS
{
    MaterialVertex v;
#if defined(BAKE_FROM_HITS)
    v.position = float3(0.0, 0.0, 0.0);
    v.normal = float3(0.0, 0.0, 1.0);
    v.tangent = float3(1.0, 0.0, 0.0);
    v.bitangent = float3(0.0, 1.0, 0.0);
    v.texCoord = float4(inBakeUV, inBakeUV);
    v.color = float4(1.0, 1.0, 1.0, 1.0);
#elif defined(MATERIAL_SURFACE_FILL)
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, as 0, 2, 1 and 1, 2, 3.
    uint fillCorner = (3672u >> (2u * (vertexId % 6u))) & 3u;
    float2 fillUV = float2(float(fillCorner & 1u), float(fillCorner >> 1));
    // Placed as the unwrapped mesh is (UV y up the target), wound like the layer quads.
    float2 fillTileUV = float2(fillUV.x, 1.0 - fillUV.y) - 0.5 * uSurfaceFillTile.zw;
    v.position = float3(fillUV, 0.0);
    v.normal = float3(0.0, 0.0, 1.0);
    v.tangent = float3(1.0, 0.0, 0.0);
    v.bitangent = float3(0.0, 1.0, 0.0);
    v.texCoord = float4(fillTileUV, fillTileUV);
    v.color = float4(1.0, 1.0, 1.0, 1.0);
#elif defined(MATERIAL_EXPORT_MAPS)
    // The export's flat maps: one triangle of three vertices, no mesh, covers UV 0..1
    // with a tangent frame equal to the world axes, so normals come out tangent-space.
    float2 flatUV = float2(float((vertexId << 1u) & 2u), float(vertexId & 2u));
    v.position = float3(flatUV, 0.0);
    v.normal = float3(0.0, 0.0, 1.0);
    v.tangent = float3(1.0, 0.0, 0.0);
    v.bitangent = float3(0.0, 1.0, 0.0);
    v.texCoord = float4(flatUV, flatUV);
    v.color = float4(1.0, 1.0, 1.0, 1.0);
#elif defined(COLOR_SAMPLE) && defined(VERT_MESHPULL)
    v = matSamplePoint(vertexId);
#elif defined(VERT_MESHPULL)
    v = matPullVertex(vertexId);
#else
    v.position = inPosition;
    v.normal = matUnpackDirection(inNormal.xyz);
    v.tangent = matUnpackDirection(inTangent.xyz);
    v.bitangent = cross(v.normal, v.tangent) * (inTangent.w > 0.1 ? 1.0 : -1.0);
    v.texCoord = float4(matUnpackTexCoord(inTexCoord, uTexCoordRange0),
                        matUnpackTexCoord(inTexCoord2, uTexCoordRange1));
    v.color = inColor;
#endif
#if defined(MAT_HAS_DISPLACEMENT) && !defined(BAKE_FROM_HITS)
    matDisplaceVertex(v, uMaterialRecord);
#endif
    vObjectPosition = v.position;
    vObjectNormal = v.normal;
    vPosition = mul(uModelLightMatrix, float4(v.position, 1.0)).xyz;
    vNormal = mul(uNormalMatrix, float4(v.normal, 0.0)).xyz;
    vTangent = mul(uModelLightMatrix, float4(v.tangent, 0.0)).xyz;
    vBitangent = mul(uModelLightMatrix, float4(v.bitangent, 0.0)).xyz;
    vTexCoord = v.texCoord;
    vColor = v.color;
#ifdef USE_BARYCENTRICS
    uint corner = vertexId % 3u;
    vBarycentrics = float3(corner == 0u ? 1.0 : 0.0, corner == 1u ? 1.0 : 0.0, corner == 2u ? 1.0 : 0.0);
#if defined(COLOR_SAMPLE) && defined(VERT_MESHPULL)
    vBarycentrics = float3(1.0 - uSampleWeights.x - uSampleWeights.y, uSampleWeights.x, uSampleWeights.y);
#endif
    vPrimitive = vertexId / 3u;
#endif
#if defined(BAKE_FROM_HITS)
    OUT_POSITION = float4(v.texCoord.xy * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0);
#elif defined(MATERIAL_SURFACE_FILL)
    OUT_POSITION = float4(v.position.x * 2.0 - 1.0, 1.0 - v.position.y * 2.0, 0.5, 1.0);
#elif defined(COLOR_SAMPLE) && defined(VERT_MESHPULL)
    // Corners 0, 1 and 2 at (-1, -1), (3, -1) and (-1, 3): one triangle over the target.
    uint sampleCorner = vertexId % 3u;
    OUT_POSITION = float4(sampleCorner == 1u ? 3.0 : -1.0, sampleCorner == 2u ? 3.0 : -1.0, 0.5, 1.0);
#elif defined(MATERIAL_PASS_BAKE) || defined(MATERIAL_PASS_EXPORT) || defined(MATERIAL_PASS_PAINT)
    // Texture-space passes draw the mesh unwrapped: UV 0..1 covers the target.
    OUT_POSITION = float4(v.texCoord.xy * 2.0 - 1.0, 0.5, 1.0);
#else
    OUT_POSITION = mul(uModelViewProjectionMatrix, float4(v.position, 1.0));
#endif
#ifdef COMPUTE_MOTION_VECTOR
    vCurrentClip = mul(uCurrentModelViewProjectionMatrix, float4(v.position, 1.0));
    vPreviousClip = mul(uPreviousModelViewProjectionMatrix, float4(v.position, 1.0));
#endif
}
#endif
