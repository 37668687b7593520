// A sub-mesh's UV layout for a UDIM tile's picture: each vertex at its texture
// coordinates less the tile's (u, v), so the tile's unit square fills the target (v = 0
// on the first row, as the tile's textures). Vertices are pulled from the mesh's raw
// buffers (MeshBuffer::bindPulled: 20 words a vertex, first coordinates at 12); the draw
// is unindexed over the sub-mesh's range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

vec2 uTile;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) - uTile;
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
