// The transfer tool's full-target passes draw one triangle over the whole target.
#include "layer/layerquad.h"

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec4 position;
    vTexCoord = layerTriangleVertex((uint)vertexId, position);
    OUT_POSITION = position;
}
