// The transfer tool's full-target passes draw one triangle over the whole target; with
// TRANSFERPAINTTOOL_COMPOSITE the pass is drawn over a destination sticker's triangles
// instead (the smudge's stroke alpha, SMUDGE_STROKE_ALPHA).
#ifdef TRANSFERPAINTTOOL_COMPOSITE
#include "transferstickerlayout.h"
#else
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
#endif
