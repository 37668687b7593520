// The 3D viewport's pick render: each sub-mesh range drawn without an index buffer, its
// vertices pulled by index from the mesh's index and position streams
// (MeshBuffer::bindCompute). The device runs no geometry stage, so the triangle within
// the whole mesh travels flat from the vertex index.
#include "data/shader/paint/meshstreams.h"

USE_STRUCTUREDBUFFER(uint, uMeshPositions);

mat4 uModelMatrix;
mat4 uViewProjectionMatrix;
int uStartIndex;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(uint, vTriangle)
END_PARAMS
{
    uint position = (uint)uStartIndex + vertexId;
    uint base = meshIndex(position) * 3u;
    vec3 p = vec3(asfloat(uMeshPositions[base]), asfloat(uMeshPositions[base + 1u]),
                  asfloat(uMeshPositions[base + 2u]));
    vTriangle = position / 3u;
    OUT_POSITION = mul(uViewProjectionMatrix, mul(uModelMatrix, vec4(p, 1.0)));
}
