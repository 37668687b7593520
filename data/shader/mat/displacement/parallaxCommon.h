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

// The height under uv of the record's own map, sampled through the texture slot with the
// pixel's footprint.
float DisplacementParallaxHeight(inout MaterialState m, uint rec, float2 uv)
{
    uint word = matWord(rec);
    float2 mapped = m.uv;
    m.uv = uv;
    float h = matChannel(matSampleMap(m, word), word);
    m.uv = mapped;
    return saturate(h * matFloat(rec + 3u) + matFloat(rec + 4u));
}

// The height field the march walks: an entry marching another field (several layers')
// names its function, taking (m, rec, uv), before including this file.
#ifndef DISPLACEMENT_PARALLAX_FIELD
#define DISPLACEMENT_PARALLAX_FIELD DisplacementParallaxHeight
#endif

// The coordinates, from `start`, at which the view ray meets the height field; `steps`
// samples at most.
float2 DisplacementParallaxMarchFrom(inout MaterialState m, uint rec, float2 start, uint steps)
{
    uint word = matWord(rec);
    float2 depth = matHalf2(rec + 1u);
    if (word == 0u || depth.x <= 0.0)
        return start;
    float3 view = float3(dot(m.view, m.tangent), dot(m.view, m.bitangent), dot(m.view, m.vertexNormal));
    view.z = max(view.z, 0.1); // grazing rays would march off the tile
    float2 shift = view.xy / view.z * depth.x;
    // Start at the top of the height field: the centre height sits on the surface.
    float2 uv = start + shift * depth.y;
    float2 stepUV = -shift / float(steps);
    float stepHeight = 1.0 / float(steps);
    float layer = 1.0;
    float previousHeight = 1.0;
    float previousLayer = 1.0;
    float2 previousUV = uv;
    for (uint i = 0u; i < steps; ++i) {
        float h = DISPLACEMENT_PARALLAX_FIELD(m, rec, uv);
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

// The march over the mapped coordinates the texture slot set.
float2 DisplacementParallaxMarch(inout MaterialState m, uint rec, uint steps)
{
    return DisplacementParallaxMarchFrom(m, rec, m.uv, steps);
}

uint DisplacementParallaxSteps(uint rec) { return 8u << min(matWord(rec + 2u) & 3u, 2u); }

#endif
