// The GGX lobe for passes that trace rays: evaluation toward a direction, importance
// sampling of the visible normals, and the slot functions. Included once per copy of
// the lobe (sampleGGX, hybridGGX), so not guarded; names go through _p.
#include "data/shader/mat/reflection/ggx.h"

#ifdef SUBROUTINE_SECONDARY
static const bool _p(sGGXClearcoat) = true;
#else
static const bool _p(sGGXClearcoat) = false;
#endif

float3 ReflectionGGXFresnel(float3 f0, float3 f90, float VoH) { return matFresnelSchlick(f0, f90, VoH); }

// Cosine-weighted reflectance toward L.
float3 ReflectionGGXEvaluate(MaterialState m, float3 L)
{
    bool cc = _p(sGGXClearcoat);
    return matLobeWeight(m, cc) * matGGXReflect(matLobeNormal(m, cc), m.view, L, matLobeRoughness(m, cc),
                                                 matLobeSpecular(m, cc), matLobeEdge(m, cc));
}

// A reflected direction drawn from the distribution of visible normals for the unit
// square point u; weight receives reflectance over probability (F G2 / G1).
float3 ReflectionGGXSample(MaterialState m, float2 u, out float3 weight)
{
    bool cc = _p(sGGXClearcoat);
    float3 N = matLobeNormal(m, cc);
    float alpha = matGGXAlpha(matLobeRoughness(m, cc));
    float3 up = abs(N.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
    float3 T = normalize(cross(up, N));
    float3 B = cross(N, T);
    float3 v = float3(dot(m.view, T), dot(m.view, B), dot(m.view, N));
    // Stretch, sample the hemisphere of the visible slope, unstretch.
    float3 vh = normalize(float3(alpha * v.x, alpha * v.y, max(v.z, 1e-4)));
    float lensq = vh.x * vh.x + vh.y * vh.y;
    float3 t1 = lensq > 0.0 ? float3(-vh.y, vh.x, 0.0) / sqrt(lensq) : float3(1.0, 0.0, 0.0);
    float3 t2 = cross(vh, t1);
    float r = sqrt(u.x);
    float phi = 2.0 * MAT_PI * u.y;
    float p1 = r * cos(phi);
    float p2 = r * sin(phi);
    float s = 0.5 * (1.0 + vh.z);
    p2 = (1.0 - s) * sqrt(max(1.0 - p1 * p1, 0.0)) + s * p2;
    float3 nh = p1 * t1 + p2 * t2 + sqrt(max(0.0, 1.0 - p1 * p1 - p2 * p2)) * vh;
    float3 h = normalize(float3(alpha * nh.x, alpha * nh.y, max(nh.z, 1e-6)));
    float3 H = T * h.x + B * h.y + N * h.z;
    float3 L = reflect(-m.view, H);
    float NoL = dot(N, L);
    float NoV = max(v.z, 1e-4);
    if (NoL <= 0.0) {
        weight = float3(0.0, 0.0, 0.0);
        return L;
    }
    float lv = matGGXLambda(NoV, alpha);
    float G2 = 1.0 / (1.0 + lv + matGGXLambda(NoL, alpha));
    float G1 = 1.0 / (1.0 + lv);
    float3 F = ReflectionGGXFresnel(matLobeSpecular(m, cc), matLobeEdge(m, cc), saturate(dot(m.view, H)));
    weight = matLobeWeight(m, cc) * F * (G2 / G1);
    return L;
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 0
void matClearcoatReflection(inout MaterialState m, uint rec) {}
void matClearcoatReflectionLight(inout MaterialState m, LightSample l)
{
    m.specularLight += ReflectionGGXEvaluate(m, l.direction) * l.radiance;
}
void matClearcoatReflectionEnv(inout MaterialState m)
{
    float3 N = m.ccNormal;
    m.specularLight += m.ccWeight * matSkyReflection(reflect(-m.view, N), m.ccRoughness) *
                       matGGXAlbedo(saturate(dot(N, m.view)), m.ccRoughness, m.ccSpecular);
}
#else
#define MAT_HAS_REFLECTION 1
#define MAT_HAS_REFLECTION_LIGHT 1
#define MAT_REFLECTION_WORDS 0
void matReflection(inout MaterialState m, uint rec) {}
void matReflectionLight(inout MaterialState m, LightSample l)
{
    m.specularLight += ReflectionGGXEvaluate(m, l.direction) * l.radiance;
}
void matReflectionEnv(inout MaterialState m)
{
    float3 N = m.normal;
    m.specularLight += matSkyReflection(reflect(-m.view, N), m.roughness) *
                       matGGXAlbedo(saturate(dot(N, m.view)), m.roughness, m.specular);
}
#endif
