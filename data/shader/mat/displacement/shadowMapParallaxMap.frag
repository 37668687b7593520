#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/displacement/parallaxCommon.h"

// Shadow maps only need the shifted mapping for cut-outs: the shortest march.
void matDisplacementPixel(inout MaterialState m, uint rec)
{
    m.uv = DisplacementParallaxMarch(m, rec, 8u);
}
