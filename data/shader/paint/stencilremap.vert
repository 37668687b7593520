// The tile's meshes drawn in its UV space, carrying each texel's world position to the
// flood fill's stencil pass. Vertices are pulled from the mesh's raw buffers
// (MeshBuffer::bindPulled: 20 words a vertex, position at 0, first coordinates at 12);
// the draw is unindexed over the sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
// Added to the coordinates: minus the UDIM tile, (0, 0) outside UDIM mode.
vec2 uUVShift;
// 1 when textures start at their top row (v = 0 is row 0), -1 otherwise.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vWorld)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) + uUVShift;
    vWorld = mul(uModelMatrix, vec4(p, 1.0)).xyz;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, uFlip * (1.0 - uv.y * 2.0), 0.0, 1.0);
}
