// The tile's meshes drawn in its UV space for back-face culling of a selection. Vertices
// are pulled from the mesh's raw buffers (MeshBuffer::bindPulled: 20 words a vertex,
// position at 0, normal at 3, first coordinates at 12); the draw is unindexed over the
// sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uNormalMatrix;
// Added to the coordinates: minus the UDIM tile, (0, 0) outside UDIM mode.
vec2 uUVShift;
// 1 when textures start at their top row (v = 0 is row 0), -1 otherwise.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
    OUTPUT1(vec3, vNormal)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) + uUVShift;
    vUV = uv;
    vNormal = mul(uNormalMatrix, vec4(n, 0.0)).xyz;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, uFlip * (1.0 - uv.y * 2.0), 0.0, 1.0);
}
