// A sub-mesh laid flat in one UDIM cell of a tile's UV space for a Tube stroke's draws
// (texel row 0 at v = 0), carrying its world position and normal to the tube's coverage.
// Vertices are pulled from the mesh's raw buffers (20 words a vertex: position at 0,
// normal at 3, first coordinates at 12), unindexed over the sub-mesh's index range:
// vertex i of a draw reads index uIndexOffset + i, so the draw itself always starts at 0.
// uTileScaleBias (1, 1, -2u, -2v) takes the cell (u, v) to the tile's square, as the
// surface fills name their tile; uTubeModelMatrix is the sub-mesh's world matrix and
// uTubeNormalMatrix the transpose of its affine inverse.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);
int uIndexOffset;
mat4 uTubeModelMatrix;
mat4 uTubeNormalMatrix;
vec4 uTileScaleBias;
// The render context's row order (-1 with a top-left texture origin), so that texel
// row 0 is v = 0 either way.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
    OUTPUT1(vec3, vWorld)
    OUTPUT2(vec3, vNormal)
#ifdef EFFECT_TANGENTS
    // The mesh's tangent and bitangent (words 6 and 9) in world space, for a surface
    // weighed by the project's tangent-space Normal map.
    OUTPUT3(vec3, vTangent)
    OUTPUT4(vec3, vBitangent)
#endif
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, (uint)vertexId + (uint)uIndexOffset) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) * uTileScaleBias.xy + 0.5 * uTileScaleBias.zw;
    vWorld = mul(uTubeModelMatrix, vec4(p, 1.0)).xyz;
    vNormal = mul(uTubeNormalMatrix, vec4(n, 0.0)).xyz;
#ifdef EFFECT_TANGENTS
    vTangent = mul(uTubeModelMatrix, vec4(asfloat(rawLoad3(bMeshVertices, w + 6u)), 0.0)).xyz;
    vBitangent = mul(uTubeModelMatrix, vec4(asfloat(rawLoad3(bMeshVertices, w + 9u)), 0.0)).xyz;
#endif
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
