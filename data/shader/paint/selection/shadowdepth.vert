// The project's meshes seen through the camera of a shape selection, for the pass that
// records the nearest surface of each viewport pixel: the view distance of each point
// (along the view's -z) goes to the pixel. Row 0 of the target is the viewport's bottom
// row, as the shape passes read it. Vertices are pulled from the mesh's raw buffers
// (MeshBuffer::bindPulled: 20 words a vertex, position at 0); the draw is unindexed over
// the sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uViewProjection;
mat4 uView;
// 1 when render targets start at their top row, -1 otherwise.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(float, vDistance)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec4 world = mul(uModelMatrix, vec4(p, 1.0));
    vDistance = -mul(uView, world).z;
    vec4 clip = mul(uViewProjection, world);
    // GL-style depth (-w..w) into the device's 0..w, so nothing in front of the far
    // plane is clipped.
    OUT_POSITION = vec4(clip.x, -uFlip * clip.y, 0.5 * (clip.z + clip.w), clip.w);
}
