// The glint lobe at hybrid hits (passes 14, 15, 17): as at ray-traced hits.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/glint/glintCommon.h"

void ReflectionGlints(inout MaterialState m, uint rec) { _p(GlintsPrepare)(m, rec); }

void ReflectionGlintsLight(inout MaterialState m, LightSample l)
{
    float nl = saturate(dot(m.normal, l.direction));
    m.specularLight += _p(GlintsBRDF)(m, l.direction) * l.radiance * nl;
}

// Environment light reaches the lobe through the pass's own environment sampling
// (sampled directions at traced hits); the raster environment adds nothing here.
void ReflectionGlintsEnv(inout MaterialState m) {}

// The lobe's value for a sampled direction, for the tracer's own sampling.
float3 _p(ReflectionGlintsSample)(MaterialState m, float3 l)
{
    return _p(GlintsBRDF)(m, l) * (1.0 - uReflectionCaustics) * saturate(dot(m.normal, l));
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 8
void matClearcoatReflection(inout MaterialState m, uint rec) { ReflectionGlints(m, rec); }
void matClearcoatReflectionLight(inout MaterialState m, LightSample l) { ReflectionGlintsLight(m, l); }
void matClearcoatReflectionEnv(inout MaterialState m) { ReflectionGlintsEnv(m); }
#else
#define MAT_HAS_REFLECTION 1
#define MAT_REFLECTION_WORDS 8
void matReflection(inout MaterialState m, uint rec) { ReflectionGlints(m, rec); }
void matReflectionLight(inout MaterialState m, LightSample l) { ReflectionGlintsLight(m, l); }
void matReflectionEnv(inout MaterialState m) { ReflectionGlintsEnv(m); }
#endif
