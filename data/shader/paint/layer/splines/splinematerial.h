#ifndef SPLINEMATERIAL_H
#define SPLINEMATERIAL_H
// The layer's texture for a channel laid by position (SPLINE_MATERIAL_POSITIONAL): the
// texture (tSplineMaterial) read where the projector's box puts the texel's surface point,
// as a fill places it (procedural.h's placement; point-sampled, repeating). Planar
// (SURFACE_PLANAR) at the UV placement of q.xy + 0.5, or with uSplineMaterialClamp
// transparent outside the box's face; Tri-Planar the three axis projections weighted
// by |n|^k of the normal in the box's frame, k = 16^(1 - f) for the edge fade f
// (uSplineTriPlanarFade; at 0 the dominant axis alone). Then the channel's adjustments,
// as a fill makes them (splineMaterialAdjusted): for the Normal channel
// (uSplineMaterialNormal) x and y scaled about 0.5 by the contrast after flipping green
// for a left-handed map; otherwise g + (t' - m') c with t', m' the texel and the mean
// (uSplineMaterialMean) inverted when asked, c the contrast and g the goal (the mean
// m' without one), grey channels (uSplineMaterialGrey) on the red component.
#ifdef SPLINE_MATERIAL_POSITIONAL
#include "data/shader/paint/layer/layerfetch.h"
#include "data/shader/paint/layer/procedural.h"
#include "data/shader/paint/layer/surfaceadjustcore.h"

int uSplineMaterialClamp;
float uSplineTriPlanarFade;
vec4 uSplineMaterialMean;
vec4 uSplineMaterialGoal;
float uSplineMaterialContrast;
int uSplineMaterialInvert;
int uSplineMaterialHasGoal;
int uSplineMaterialFlipGreen;
int uSplineMaterialNormal;
int uSplineMaterialGrey;

vec4 splineMaterialAdjusted(vec4 t)
{
    return surfaceAdjustTexel(t, uSplineMaterialMean, uSplineMaterialGoal, uSplineMaterialContrast, uSplineMaterialInvert,
                              uSplineMaterialHasGoal, uSplineMaterialFlipGreen, uSplineMaterialNormal, uSplineMaterialGrey);
}

vec4 splineMaterialPlacedRaw(Texture2D source, vec2 uv, vec3 world, vec3 normal)
{
    vec3 q = procPlacedPoint(uv, world);
#ifdef SURFACE_PLANAR
    vec2 c = procPlacedUV(q.xy + vec2(0.5, 0.5));
    if (uSplineMaterialClamp != 0 && (c.x < 0.0 || c.y < 0.0 || c.x >= 1.0 || c.y >= 1.0))
        return vec4(0.0, 0.0, 0.0, 0.0);
    return layerFetch(source, frac(c));
#else
    vec3 n = normal.x * col0_xyz(uLayerProjectionMatrix) + normal.y * col1_xyz(uLayerProjectionMatrix) +
             normal.z * col2_xyz(uLayerProjectionMatrix);
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
    vec3 a = abs(n);
    vec3 w;
    float fade = saturate(uSplineTriPlanarFade);
    if (fade <= 0.0)
        w = a.x >= a.y && a.x >= a.z ? vec3(1.0, 0.0, 0.0) : a.y >= a.z ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    else
        w = pow(max(a, vec3(1e-8, 1e-8, 1e-8)), exp2(4.0 * (1.0 - fade)));
    w /= max(w.x + w.y + w.z, 1e-8);
    return w.x * layerFetch(source, frac(q.yz + vec2(0.5, 0.5))) + w.y * layerFetch(source, frac(q.xz + vec2(0.5, 0.5))) +
           w.z * layerFetch(source, frac(q.xy + vec2(0.5, 0.5)));
#endif
}

vec4 splineMaterialPlaced(Texture2D source, vec2 uv, vec3 world, vec3 normal)
{
    return splineMaterialAdjusted(splineMaterialPlacedRaw(source, uv, world, normal));
}
#endif

#endif
