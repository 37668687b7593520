// The anisotropic lobe in the hybrid renderer's hit passes, with the light estimate of
// its cheaper lighting path.
#include "data/shader/mat/reflection/anisoSample.h"

// One light through the lobe at the blended roughness, without re-reading the record.
float3 ReflectionAnisoGGXLightApprox(MaterialState m, LightSample l)
{
    ReflectionAnisoGGXPrecompute(m);
    return ReflectionAnisoGGXEvaluate(m, l.direction) * l.radiance;
}
