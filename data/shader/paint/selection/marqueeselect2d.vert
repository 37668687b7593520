// A tile's meshes laid out at their texture coordinates for a canvas marquee. Vertices
// are pulled from the mesh's raw buffers (MeshBuffer::bindPulled: 20 words a vertex,
// first coordinates at 12); the draw is unindexed over the sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

// Added to the coordinates: minus the UDIM tile, (0, 0) outside UDIM mode.
vec2 uTileOffset;
// 1 when textures start at their top row (v = 0 is row 0), -1 otherwise.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) + uTileOffset;
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, uFlip * (1.0 - uv.y * 2.0), 0.0, 1.0);
}
