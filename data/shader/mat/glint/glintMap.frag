// Glint evaluation. The surface is covered by a grid of patches (scaled by the record's
// screen scale over the object's size); each patch draws one of the dictionary's
// distributions, and the pixel's footprint picks the level whose microfacet count
// matches the patch population (density x count x footprint area; too many microfacets
// and the smooth Beckmann lobe takes over). The glinty slope density replaces the
// smooth one by the intensity: D = lerp(D_smooth, D_glint, intensity).
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/glint/glintCommon.h"

// Per-file state shared by the lobe's functions.
static GlintsParams _p(sGlints);
static float _p(sGlintsAlpha);
static float _p(sGlintsIntensity);

void _p(GlintsPrepare)(inout MaterialState m, uint rec)
{
    GlintsParams p = _p(GlintsReadParams)(rec);
    _p(sGlints) = p;
    float intensity = p.intensity;
    if ((p.mapWord & 0x7fffffffu) != 0u)
        intensity *= matChannel(matSampleMap(m, p.mapWord), p.mapWord);
    _p(sGlintsIntensity) = saturate(intensity);
    float r;
    if ((p.roughnessWord & 0x08000000u) != 0u) {
        r = m.roughness;
    } else {
        uint word = p.roughnessWord & ~0x08000000u;
        // With a map an inverted roughness reads 1 - t; without one the value stands.
        r = word != 0u ? matInvertedScalar(p.roughnessPair, matChannel(matSampleMap(m, word), word))
                       : abs(matHalf2(p.roughnessPair).x);
    }
    r = clamp(r, 0.02, 1.0);
    _p(sGlintsAlpha) = r * r;
}

// The glinty slope density at slope s (in units of the lobe width) for the pixel.
float _p(GlintsSlopeDensity)(MaterialState m, float2 s)
{
    GlintsParams p = _p(sGlints);
    float2 grid = m.uv * (p.scale * 16.0);
    float footprint = max(length(m.uvDx) * length(m.uvDy), 1e-12) * p.scale * p.scale * 256.0;
    float count = max(p.density, 0.0) * footprint * min(p.microfacets, 1.0e6);
    float level = log2(max(count, 1.0));
    if (level >= float(uGlintsDictionarySize.y))
        return -1.0;  // the smooth lobe
    uint2 cell = uint2(int2(floor(grid)) + int2(32768, 32768));
    uint g = GlintsHash(uint3(cell, 17u)) % uint(max(uGlintsDictionarySize.x, 1));
    uint rotate = GlintsHash(uint3(cell, 5u)) & 3u;
    float layer = float(g * uint(uGlintsDictionarySize.y)) + floor(level);
    // Dictionary marginals have unit variance; the slopes here have variance 1/2.
    float2 u = (s * 1.41421356 + 4.0) / 8.0;
    if (any(u < 0.0) || any(u > 1.0))
        return 0.0;
    float4 dx = texture2DArrayLod(tGlintsPDF, float3(u.x, 0.5, layer), 0.0);
    float4 dy = texture2DArrayLod(tGlintsPDF, float3(u.y, 0.5, layer), 0.0);
    float px = rotate == 0u ? dx.x : (rotate == 1u ? dx.y : (rotate == 2u ? dx.z : dx.w));
    float py = rotate == 0u ? dy.y : (rotate == 1u ? dy.z : (rotate == 2u ? dy.w : dy.x));
    return px * py * 2.0;
}

// Microfacet distribution for the half vector h: D = P22(slope) / cos^4.
float _p(GlintsDistribution)(MaterialState m, float3 h)
{
    float3 t = normalize(m.tangent - m.normal * dot(m.tangent, m.normal));
    float3 b = cross(m.normal, t);
    float cosH = max(dot(h, m.normal), 1e-4);
    float alpha = _p(sGlintsAlpha);
    float2 s = float2(dot(h, t), dot(h, b)) / (cosH * alpha);
    float smoothP = exp(-dot(s, s)) * MAT_INV_PI;
    float glintP = _p(GlintsSlopeDensity)(m, s);
    float p22 = glintP < 0.0 ? smoothP : lerp(smoothP, glintP, _p(sGlintsIntensity));
    float c2 = cosH * cosH;
    return p22 / (alpha * alpha * c2 * c2);
}

float3 _p(GlintsBRDF)(MaterialState m, float3 l)
{
    float3 n = m.normal;
    float nl = dot(n, l), nv = dot(n, m.view);
    if (nl <= 0.0 || nv <= 0.0)
        return float3(0.0, 0.0, 0.0);
    float3 h = normalize(l + m.view);
    float vh = saturate(dot(m.view, h));
    float3 f = m.specular + (m.fresnelEdge - m.specular) * pow(1.0 - vh, 5.0);
    float alpha = _p(sGlintsAlpha);
    float g = GlintsSmithBeckmann(nl, alpha) * GlintsSmithBeckmann(nv, alpha);
    return f * (_p(GlintsDistribution)(m, h) * g / (4.0 * nl * nv));
}
