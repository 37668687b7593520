#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/displacement/parallaxCommon.h"

// Parallax occlusion mapping of a one-layer material: the view ray shifts the mapping
// before any other slot samples a map.
void matDisplacementPixel(inout MaterialState m, uint rec)
{
    m.uv = DisplacementParallaxMarch(m, rec, DisplacementParallaxSteps(rec));
}
