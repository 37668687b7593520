// The hair lobe in the hybrid renderer's hit passes, with the light estimate of its
// cheaper lighting path.
#include "data/shader/mat/reflection/bcsdfLobe.h"

int _p(uBCSDF_Seed);

// One light through the lobe, without re-reading the record.
float3 ReflectionBCSDFLightApprox(MaterialState m, LightSample l)
{
    ReflectionBCSDFPrecompute(m);
    return _p(ReflectionBCSDFEvaluate)(m, l.direction) * l.radiance;
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l) { _p(matHairLight)(m, l); }
void matClearcoatReflectionEnv(inout MaterialState m)
{
    _p(matHairEnv)(m, matSkyReflection(reflect(-m.view, m.ccNormal), _p(sHairRoughness)));
}
#else
#define MAT_HAS_REFLECTION_LIGHT 1
void matReflectionLight(inout MaterialState m, LightSample l) { _p(matHairLight)(m, l); }
void matReflectionEnv(inout MaterialState m)
{
    _p(matHairEnv)(m, matSkyReflection(reflect(-m.view, m.normal), _p(sHairRoughness)));
}
#endif
