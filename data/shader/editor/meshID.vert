// Area selection: a sub-mesh range drawn without an index buffer, its vertices pulled by
// index from the mesh's index and position streams (MeshBuffer::bindCompute).
#include "data/shader/paint/meshstreams.h"

USE_STRUCTUREDBUFFER(uint, uMeshPositions);

mat4 uModelMatrix;
mat4 uViewMatrix;
mat4 uProjectionMatrix;
int uStartIndex;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    uint position = (uint)uStartIndex + vertexId;
    uint base = meshIndex(position) * 3u;
    vec3 p = vec3(asfloat(uMeshPositions[base]), asfloat(uMeshPositions[base + 1u]),
                  asfloat(uMeshPositions[base + 2u]));
    OUT_POSITION = mul(uProjectionMatrix, mul(uViewMatrix, mul(uModelMatrix, vec4(p, 1.0))));
}
