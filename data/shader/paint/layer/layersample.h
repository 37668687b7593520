#ifndef LAYERSAMPLE_H
#define LAYERSAMPLE_H
// Filtered reads of a surface's texture through its own sampler (its filter: linear
// unless the texture's settings chose nearest), at the top level, so a texture laid
// larger than its texels shows ramps between them instead of steps. The top level is
// read without derivatives: the reads may sit in per-pixel branches, and frac's jump
// at each repeat would pick the smallest mip along that line.
//
// The repeating form reads the texture at frac(uv); the texels across a repeat's edge
// blend as the sampler's addressing says (repeat by default). The clamped form reads
// 0..1 once, clamped to the outer texel centres, so the texels at its edges do not
// blend with the opposite side's.
#define LAYER_SAMPLE_REPEAT(tex, uv) layerSampleRepeat(tex, tex##__samp, uv)

vec4 layerSampleRepeat(Texture2D source, SamplerState s, vec2 uv)
{
    return source.SampleLevel(s, frac(uv), 0.0);
}

vec4 layerSampleClamped(Texture2D source, SamplerState s, vec2 uv)
{
    uint w, h;
    source.GetDimensions(w, h);
    vec2 halfTexel = vec2(0.5 / (float)max(w, 1u), 0.5 / (float)max(h, 1u));
    return source.SampleLevel(s, clamp(uv, halfTexel, vec2(1.0, 1.0) - halfTexel), 0.0);
}

#endif
