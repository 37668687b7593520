#ifndef TRACE_HYBRID_LIGHTS_H
#define TRACE_HYBRID_LIGHTS_H

// Every light's shadowed light at a bounce's surface: the lights' step over the bounce
// hits (traceHybridIndirectLight.h) and the indirect pass's bounces that no material
// shaded (traceHybridIndirect.comp) both take it. Needs hybridFrame.h.

// Every light's shadowed light at a surface of unit albedo; and in `specular` through
// its GGX lobe seen from `v` where it is glossy (`f0`).
float3 hybridLightsAt(float3 position, float3 n, float3 g, float3 v, float3 f0, float roughness,
                      out float3 specular)
{
    float3 sum = float3(0.0, 0.0, 0.0);
    specular = float3(0.0, 0.0, 0.0);
    float3 origin = hybridOffset(position, g);
    bool glossy = hybridGlossy(f0);
    for (int i = 0; i < uLightCountTotal; ++i) {
        float3 direction;
        float distance;
        bool shadows;
        float3 lit = hybridLightUnshadowed(i, position, n, direction, distance, shadows);
        if (max(lit.r, max(lit.g, lit.b)) > 0.0 && dot(g, direction) > 0.0) {
            float3 arriving = lit * hybridTransmittance(origin, direction, distance, shadows);
            sum += arriving;
            if (glossy)
                specular += arriving * (3.14159265 * hybridGGX(n, v, direction, f0, roughness));
        }
    }
    return sum;
}

#endif
