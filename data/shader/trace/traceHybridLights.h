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

// The bounce hit of pixel p in the bounce records: its shading normal on its geometric
// normal's side (as the indirect pass takes it) and the geometric normal.
void hybridBounceNormals(uint p, out float3 shading, out float3 normal)
{
    float4 frame = bPathHits[2u * p + 1u];
    shading = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
    normal = asuint(frame.w) == 0u ? shading : tracePathUnpackOct(asuint(frame.w));
    if (dot(shading, normal) < 0.0)
        shading = -shading;
}

// The light a bounce hit sends back (its albedo times what arrives, and what its lobe
// reflects) joins the emission in its record, where the indirect pass reads it: in
// halves, as the materials keep emission, and clamped where the path's sum is, not here.
void hybridBounceSend(uint p, float3 light)
{
    uint4 sent = bPathSurface[2u * p + 1u];
    float2 rg = tracePathHalves(sent.x), bk = tracePathHalves(sent.y);
    float3 emission = float3(rg, bk.x);
    float3 sum = emission + light;
    sum = clamp(all(isfinite(sum)) ? sum : emission, 0.0, 65000.0);
    bPathSurface[2u * p + 1u] = uint4(tracePathHalf2(sum.r, sum.g), tracePathHalf2(sum.b, bk.y), sent.zw);
}

// The albedo of the bounce hit of pixel p.
float3 hybridBounceAlbedo(uint p)
{
    uint4 words = bPathSurface[2u * p];
    return float3(tracePathHalves(words.x), tracePathHalves(words.y).x);
}

#endif
