// The vertex shader of the vector layer's composite: the project's meshes laid out in
// the tile's UV space (EFFECT_POSITIONAL and uLayerMeshDraw 1), or the rectangles of
// "uQuads"; with GENERATE_GEOMETRY (a project without meshes) the rectangles stand for a
// flat square whose world position is its UV. SURFACE_FILL: each texel also learns the
// number of the mesh triangle it lies on (-1 on the rectangles).
#include "layerquad.h"

#if defined(EFFECT_POSITIONAL) && !defined(GENERATE_GEOMETRY)
// Mesh draws are unindexed over an index range: the vertex ID names an index of
// "bMeshIndices" (32-bit, or two 16-bit indices a word when uLayerMeshIndex16 is 1),
// which names a vertex of "bMeshVertices" (20 words: position at 0, normal at 3, first
// coordinates at 12).
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);
int uLayerMeshDraw;
int uLayerMeshIndex16;
mat4 uMeshTransform;
mat4 uMeshTransformIT;
int2 uTileCoords;

uint splineMeshIndex(uint i)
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
#ifdef SURFACE_FILL
    OUTPUT3(float, vTriangle)
#endif
END_PARAMS
{
    vec4 position;
    vWorldPosition = vec3(0.0, 0.0, 0.0);
    vWorldNormal = vec3(0.0, 0.0, 1.0);
#ifdef SURFACE_FILL
    vTriangle = -1.0;
#endif
#if defined(EFFECT_POSITIONAL) && !defined(GENERATE_GEOMETRY)
    if (uLayerMeshDraw != 0) {
        uint w = splineMeshIndex((uint)vertexId) * 20u;
        vec3 p = asfloat(rawLoad3(bMeshVertices, w));
        vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
        vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) - vec2((float)uTileCoords.x, (float)uTileCoords.y);
        vWorldPosition = mul(uMeshTransform, vec4(p, 1.0)).xyz;
        vWorldNormal = mul(uMeshTransformIT, vec4(n, 0.0)).xyz;
        vTexCoord = uv;
#ifdef SURFACE_FILL
        // The same for the triangle's three corners, so it arrives unchanged.
        vTriangle = (float)((uint)vertexId / 3u);
#endif
        vec2 q = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
        position = vec4(q.x * 2.0 - 1.0, 1.0 - q.y * 2.0, 0.0, 1.0);
    } else
#endif
    {
        vTexCoord = layerQuadVertex((uint)vertexId, position);
#ifdef GENERATE_GEOMETRY
        vWorldPosition = vec3(vTexCoord, 0.0);
#endif
    }
    OUT_POSITION = position;
}
