// The vertex shader of effect and texture composites: the rectangles of "uQuads".
#include "layerquad.h"

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec4 position;
    vTexCoord = layerQuadVertex((uint)vertexId, position);
    OUT_POSITION = position;
}
