#ifndef SURFACEPROJECTEDREAD_H
#define SURFACEPROJECTEDREAD_H
// A surface's texture read where a projector's box puts a surface point (the fill's and
// the vector layer's textures laid over the meshes), filtered (layersample.h). `q` is
// the point in the box's frame (procedural.h's procPlacedPoint), `normal` the surface
// normal that weighs the projections (world axes).
//   Planar (SURFACE_PLANAR): at the UV placement of q.xy + 0.5, repeating; with
//   `clampPlanar` once, transparent outside 0..1 (the box's face, as placed).
//   Tri-Planar: the three axis projections frac(q.yz + 0.5), frac(q.xz + 0.5),
//   frac(q.xy + 0.5) weighted by |n.x|^k, |n.y|^k, |n.z|^k (normalised to sum 1), n the
//   normal in the box's frame, k = 16^(1 - f) for the edge fade f (clamped to 0..1):
//   4 at the default 0.5, broad (k = 1) at 1; at 0 the dominant axis alone (ties to x,
//   then y), no blend at all.
#include "data/shader/paint/layer/layersample.h"
#include "data/shader/paint/layer/procedural.h"

vec4 surfaceProjectedRead(Texture2D source, SamplerState s, vec3 q, vec3 normal, int clampPlanar, float edgeFade)
{
#ifdef SURFACE_PLANAR
    vec2 c = procPlacedUV(q.xy + vec2(0.5, 0.5));
    if (clampPlanar != 0)
        return c.x < 0.0 || c.y < 0.0 || c.x >= 1.0 || c.y >= 1.0 ? vec4(0.0, 0.0, 0.0, 0.0)
                                                                 : layerSampleClamped(source, s, c);
    return layerSampleRepeat(source, s, c);
#else
    vec3 n = normal.x * col0_xyz(uLayerProjectionMatrix) + normal.y * col1_xyz(uLayerProjectionMatrix) +
             normal.z * col2_xyz(uLayerProjectionMatrix);
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
    vec3 a = abs(n);
    vec3 w;
    float fade = saturate(edgeFade);
    if (fade <= 0.0)
        w = a.x >= a.y && a.x >= a.z ? vec3(1.0, 0.0, 0.0) : a.y >= a.z ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    else
        w = pow(max(a, vec3(1e-8, 1e-8, 1e-8)), exp2(4.0 * (1.0 - fade)));
    w /= max(w.x + w.y + w.z, 1e-8);
    return w.x * layerSampleRepeat(source, s, q.yz + vec2(0.5, 0.5)) +
           w.y * layerSampleRepeat(source, s, q.xz + vec2(0.5, 0.5)) +
           w.z * layerSampleRepeat(source, s, q.xy + vec2(0.5, 0.5));
#endif
}

#endif
