#ifndef DISPLACEMENT_PARALLAX_COMMON_H
#define DISPLACEMENT_PARALLAX_COMMON_H

// Parallax occlusion mapping shared by the parallax entries. Record:
//   0 texture word (with channel)
//   1 half depth (low), half 1 - depth centre (high)
//   2 quality 0-2 in bits 0-1, the record's index from bit 2 (layered materials)
//   3 contrast, 4 contrast offset term
// The march starts where the surface would be at the centre height and walks into the
// height field along the view ray in tangent space until it crosses the surface.

#define MAT_HAS_DISPLACEMENT 1
#define MAT_HAS_DISPLACEMENT_PIXEL 1
#define MAT_DISPLACEMENT_WORDS 5

// The height under uv, sampled through the texture slot with the pixel's footprint.
float DisplacementParallaxHeight(inout MaterialState m, uint word, float2 uv, float contrast, float offset)
{
    float2 mapped = m.uv;
    m.uv = uv;
    float h = matChannel(matSampleMap(m, word), word);
    m.uv = mapped;
    return saturate(h * contrast + offset);
}

// The UV at which the view ray meets the height field; `steps` samples at most.
float2 DisplacementParallaxMarch(inout MaterialState m, uint rec, uint steps)
{
    uint word = matWord(rec);
    float2 depth = matHalf2(rec + 1u);
    if (word == 0u || depth.x <= 0.0)
        return m.uv;
    float contrast = matFloat(rec + 3u);
    float offset = matFloat(rec + 4u);
    float3 view = float3(dot(m.view, m.tangent), dot(m.view, m.bitangent), dot(m.view, m.vertexNormal));
    view.z = max(view.z, 0.1); // grazing rays would march off the tile
    float2 shift = view.xy / view.z * depth.x;
    // Start at the top of the height field: the centre height sits on the surface.
    float2 uv = m.uv + shift * depth.y;
    float2 stepUV = -shift / float(steps);
    float stepHeight = 1.0 / float(steps);
    float layer = 1.0;
    float previousHeight = 1.0;
    float previousLayer = 1.0;
    float2 previousUV = uv;
    for (uint i = 0u; i < steps; ++i) {
        float h = DisplacementParallaxHeight(m, word, uv, contrast, offset);
        if (h >= layer) {
            // Between the last two samples the surface crossed the ray: interpolate.
            float before = previousHeight - previousLayer;
            float after = h - layer;
            float t = before - after != 0.0 ? saturate(before / (before - after)) : 1.0;
            return lerp(previousUV, uv, t);
        }
        previousHeight = h;
        previousLayer = layer;
        previousUV = uv;
        uv += stepUV;
        layer -= stepHeight;
    }
    return uv;
}

uint DisplacementParallaxSteps(uint rec) { return 8u << min(matWord(rec + 2u) & 3u, 2u); }

#endif
