// The curvature generator: the project's curvature map (0.5 flat, above convex edges,
// below concave cavities), each side weighted and widened before the shaping:
//   d = m - 0.5; edges: d = uEdgeIntensity d, cavities: d = uCavityIntensity d
//   (a thickness t moves the side's response by t / 4: d + sign(d) t / 4 where d != 0)
//   m' = saturate(0.5 + d); value = ramp(v(m')) (effectgenerator.h).
#define GEN_SUFFIX CURVE
#include "effectgenerator.h"

float uEdgeIntensity;
float uEdgeThickness;
float uCavityIntensity;
float uCavityThickness;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float d = generatorMapValue(vTexCoord) - 0.5;
    if (d > 0.0)
        d = uEdgeIntensity * d + uEdgeThickness * 0.25;
    else if (d < 0.0)
        d = uCavityIntensity * d - uCavityThickness * 0.25;
    float v = generatorShape(saturate(0.5 + d));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(v), layerWeight(p)));
}
