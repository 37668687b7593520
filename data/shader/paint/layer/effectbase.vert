// The vertex shader of effect and texture composites: the rectangles of "uQuads", or,
// for projections that need positions on the surface (EFFECT_POSITIONAL), the triangles
// of the project's meshes laid out in the tile's UV space.
#include "layerquad.h"

#if defined(EFFECT_POSITIONAL) && !defined(GENERATE_GEOMETRY)
// Mesh draws (uLayerMeshDraw 1) are unindexed over an index range: the vertex ID names
// an index of "bMeshIndices" (32-bit, or two 16-bit indices a word when
// uLayerMeshIndex16 is 1, as sparse index buffers hold them), which names a vertex of
// "bMeshVertices" (MeshBuffer::bindPulled: 20 words, position at 0, normal at 3, first
// coordinates at 12). Quad draws of the same variant set uLayerMeshDraw 0.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);
int uLayerMeshDraw;
int uLayerMeshIndex16;
mat4 uMeshTransform;
mat4 uMeshTransformIT;
int2 uTileCoords;

uint layerMeshIndex(uint i)
{
    if (uLayerMeshIndex16 != 0) {
        uint word = rawLoad(bMeshIndices, i >> 1);
        return (i & 1u) != 0u ? (word >> 16) : (word & 0xFFFFu);
    }
    return rawLoad(bMeshIndices, i);
}
#endif

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec3, vWorldPosition)
    OUTPUT2(vec3, vWorldNormal)
#ifdef EFFECT_TANGENTS
    // The mesh's tangent and bitangent (words 6 and 9) in world space, for passes that
    // read a tangent-space normal map; zero for quad draws.
    OUTPUT3(vec3, vWorldTangent)
    OUTPUT4(vec3, vWorldBitangent)
#endif
END_PARAMS
{
    vec4 position;
    vWorldPosition = vec3(0.0, 0.0, 0.0);
    vWorldNormal = vec3(0.0, 0.0, 1.0);
#ifdef EFFECT_TANGENTS
    vWorldTangent = vec3(0.0, 0.0, 0.0);
    vWorldBitangent = vec3(0.0, 0.0, 0.0);
#endif
#if defined(EFFECT_POSITIONAL) && !defined(GENERATE_GEOMETRY)
    if (uLayerMeshDraw != 0) {
        uint w = layerMeshIndex((uint)vertexId) * 20u;
        vec3 p = asfloat(rawLoad3(bMeshVertices, w));
        vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
        vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) - vec2((float)uTileCoords.x, (float)uTileCoords.y);
        vWorldPosition = mul(uMeshTransform, vec4(p, 1.0)).xyz;
        vWorldNormal = mul(uMeshTransformIT, vec4(n, 0.0)).xyz;
#ifdef EFFECT_TANGENTS
        vWorldTangent = mul(uMeshTransform, vec4(asfloat(rawLoad3(bMeshVertices, w + 6u)), 0.0)).xyz;
        vWorldBitangent = mul(uMeshTransform, vec4(asfloat(rawLoad3(bMeshVertices, w + 9u)), 0.0)).xyz;
#endif
        vTexCoord = uv;
        vec2 q = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
        position = vec4(q.x * 2.0 - 1.0, 1.0 - q.y * 2.0, 0.0, 1.0);
    } else
#endif
    vTexCoord = layerQuadVertex((uint)vertexId, position);
    OUT_POSITION = position;
}
