// The canvas's pick render: each vertex of a sub-mesh range placed at its texture
// coordinate (UV * uScaleBias.xy + uScaleBias.zw is the position as a fraction of the
// viewport, 0 at the left or bottom edge). The device runs no geometry stage, so the
// vertices are pulled by index from the mesh's streams (MeshBuffer::bindCompute) and
// the triangle within the whole mesh travels flat from the vertex index.
#include "data/shader/paint/meshstreams.h"

vec4 uScaleBias;
int uStartIndex;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(uint, vTriangle)
END_PARAMS
{
    uint position = (uint)uStartIndex + vertexId;
    vec2 uv = meshTexCoord(meshIndex(position));
    vec2 f = uv * uScaleBias.xy + uScaleBias.zw;
    vTriangle = position / 3u;
    OUT_POSITION = vec4(f * 2.0 - 1.0, 0.5, 1.0);
}
