// The meshes as seen from a projection plane: positions through the model, view and
// (orthographic, depth-fitted) projection matrices. Vertices are pulled from the mesh's
// raw buffers (20 words a vertex, position at 0), unindexed over the sub-mesh's range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uViewMatrix;
mat4 uProjectionMatrix;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(float, vDepth)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec4 world = mul(uModelMatrix, vec4(p, 1.0));
    vec4 clip = mul(uProjectionMatrix, mul(uViewMatrix, world));
    vDepth = clip.z / clip.w;
    OUT_POSITION = clip;
}
