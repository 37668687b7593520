#ifndef SPLINEMATERIAL_H
#define SPLINEMATERIAL_H
// The layer's texture for a channel laid by position (SPLINE_MATERIAL_POSITIONAL): the
// texture (tSplineMaterial) read where the projector's box puts the texel's surface point,
// as a fill reads it (surfaceprojectedread.h: filtered, repeating; Planar with
// uSplineMaterialClamp transparent outside the box's face, Tri-Planar with the edge
// fade uSplineTriPlanarFade). Then the channel's adjustments,
// as a fill makes them (splineMaterialAdjusted): for the Normal channel
// (uSplineMaterialNormal) x and y scaled about 0.5 by the contrast after flipping green
// for a left-handed map; otherwise g + (t' - m') c with t', m' the texel and the mean
// (uSplineMaterialMean) inverted when asked, c the contrast and g the goal (the mean
// m' without one), grey channels (uSplineMaterialGrey) on the red component.
#ifdef SPLINE_MATERIAL_POSITIONAL
#include "data/shader/paint/layer/procedural.h"
#include "data/shader/paint/layer/surfaceprojectedread.h"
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

vec4 splineMaterialPlaced(Texture2D source, SamplerState s, vec2 uv, vec3 world, vec3 normal)
{
    return splineMaterialAdjusted(surfaceProjectedRead(source, s, procPlacedPoint(uv, world), normal,
                                                       uSplineMaterialClamp, uSplineTriPlanarFade));
}
#endif

#endif
