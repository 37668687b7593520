// A paintable sub-mesh in the 3D view, carrying its UV to the overlay's look-up in the
// overlay stroke buffer. Vertices are pulled from the mesh's raw buffers (20 words a
// vertex: position at 0, first coordinates at 12), unindexed over the sub-mesh's range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uViewProjectionMatrix;
// Minus the overlay tile's cell: the buffer covers UV 0..1 of that cell.
vec2 uOverlayTileOffset;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vUV = asfloat(rawLoad2(bMeshVertices, w + 12u)) + uOverlayTileOffset;
    vec4 world = mul(uModelMatrix, vec4(p, 1.0));
    OUT_POSITION = mul(uViewProjectionMatrix, world);
}
