// A paintable sub-mesh in the 3D view for the selection outline's prepass, carrying its
// UV to the mask look-up. Vertices are pulled from the mesh's raw buffers (20 words a
// vertex: position at 0, first coordinates at 12), unindexed over the sub-mesh's range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uViewProjectionMatrix;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vUV = asfloat(rawLoad2(bMeshVertices, w + 12u));
    vec4 world = mul(uModelMatrix, vec4(p, 1.0));
    OUT_POSITION = mul(uViewProjectionMatrix, world);
}
