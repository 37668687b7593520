#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/displacement/parallaxCommon.h"

// Painting and colour sampling read the map where the viewer sees it, so the brush lands
// on the shifted surface; the highest quality keeps strokes from swimming.
void matDisplacementPixel(inout MaterialState m, uint rec)
{
    m.uv = DisplacementParallaxMarch(m, rec, 32u);
}
