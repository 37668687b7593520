// The meshes around a sphere, seen along one of three axes: the sphere fills the target
// (x and y in -1..1 are the sphere's extent along the first two axes), the depth along
// the third axis. Vertices are pulled from the mesh's raw buffers (20 words a vertex,
// position at 0, normal at 3), unindexed over the sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uNormalMatrix;
// Centre in xyz, radius in w.
vec4 uSphere;
vec4 uAxisFirst;
vec4 uAxisSecond;
vec4 uAxisThird;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vOffset)
    OUTPUT1(vec3, vNormal)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec3 world = mul(uModelMatrix, vec4(p, 1.0)).xyz;
    vOffset = (world - uSphere.xyz) / uSphere.w;
    vNormal = mul(uNormalMatrix, vec4(n, 0.0)).xyz;
    OUT_POSITION = vec4(dot(vOffset, uAxisFirst.xyz), dot(vOffset, uAxisSecond.xyz),
                        dot(vOffset, uAxisThird.xyz) * 0.5 + 0.5, 1.0);
}
