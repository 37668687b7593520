// The paint canvas's pick render: each vertex of a sub-mesh's index range placed at its
// texture coordinate less the tile's origin, through uScaleBias into the canvas's view.
// The vertices are pulled by index from the mesh's streams (MeshBuffer::bindCompute),
// so the triangle within the whole mesh comes from the vertex index.
#include "data/shader/paint/meshstreams.h"

vec4 uScaleBias;
float2 uUDIMTile;
int uStartIndex;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(uint, vTriangle)
END_PARAMS
{
    uint position = (uint)uStartIndex + vertexId;
    vec2 uv = meshTexCoord(meshIndex(position)) - uUDIMTile;
    vec2 f = uv * uScaleBias.xy + uScaleBias.zw;
    vTriangle = position / 3u;
    OUT_POSITION = vec4(f * 2.0 - 1.0, 0.5, 1.0);
}
