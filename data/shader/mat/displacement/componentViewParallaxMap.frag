#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/displacement/parallaxCommon.h"

// The component view shows the shifted mapping at the material's quality.
void matDisplacementPixel(inout MaterialState m, uint rec)
{
    m.uv = DisplacementParallaxMarch(m, rec, DisplacementParallaxSteps(rec));
}
