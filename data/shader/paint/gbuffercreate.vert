// A tile's G-buffer: each triangle of a sub-mesh drawn where its texture coordinates lie
// in the tile, carrying its world position and normal. Vertices are pulled from the
// mesh's raw buffers (MeshBuffer::bindPulled: 20 words a vertex, position at 0, normal
// at 3, first coordinates at 12), so the draw is unindexed over the sub-mesh's index
// range and the vertex ID names the index.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uNormalMatrix;
// Subtracted from the coordinates: the UDIM tile, (0, 0) outside UDIM mode.
vec2 uTile;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vPosition)
    OUTPUT1(vec3, vNormal)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) - uTile;
    vPosition = mul(uModelMatrix, vec4(p, 1.0)).xyz;
    vNormal = mul(uNormalMatrix, vec4(n, 0.0)).xyz;
    // The layer quads' placement: v = 0 is the tile's first row.
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
