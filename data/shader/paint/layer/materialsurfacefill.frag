// A material surface fill of one channel: the source texture (tSurfaceSource, white for
// a colour fill) at the pixel, read filtered through its own sampler once over the tile
// (layersample.h's clamped form: the texels at its edges do not blend with the opposite
// edge's, so a sheet's first and last cells stay apart), its components selected and adjusted
// (materialsurfaceadjust.h), blended over the backing. uSurfaceSourceGray reads a one-
// or two-channel source (or a grey channel) as its red component.
#include "layerblend.h"
#include "layersample.h"
#include "materialsurfaceadjust.h"

USE_TEXTURE2D(tSurfaceSource);
int uSurfaceSourceGray;

// A texel read of the source, selected and adjusted.
vec4 surfaceFillOf(vec4 t)
{
    if (uSurfaceSourceGray != 0)
        t.rgb = t.rrr;
    return surfaceAdjust(surfaceSelect(t));
}

// The source's texel at uv, selected and adjusted.
vec4 surfaceFillAt(vec2 uv) { return surfaceFillOf(layerSampleClamped(tSurfaceSource, tSurfaceSource__samp, uv)); }

#ifdef SPLINE_TUBE
// Laid by a Tube stroke straight into the channel's target (paint/tubefill.frag tells
// how): the surface is read where the tube places it, one square of it repeating, and
// laid over the target's state before the stroke.
// A surface placed by position (EFFECT_POSITIONAL: Tri-Planar, or Planar with
// SURFACE_PLANAR) is read at the texel's surface point and normal through the
// projector's box, with its "Clamp" and edge fade, and adjusted around the texture's
// mean, as its fill layer reads and adjusts it (surfaceadjustcore.h), so the stroke
// lays what that layer shows. A texture the fill layer lays by UV although its projector
// places by position (3D, Sticker: SURFACE_LAYER_ADJUST) is read at the texel's UV,
// repeating, and adjusted so too.
#define TUBE_OWN_CONTENT
#if defined(EFFECT_POSITIONAL) || defined(SURFACE_LAYER_ADJUST)
#include "surfaceadjustcore.h"
vec4 uTubeSurfaceMean;
vec4 uTubeSurfaceGoal;
float uTubeSurfaceContrast;
int uTubeSurfaceInvert;
int uTubeSurfaceHasGoal;
int uTubeSurfaceFlipGreen;
int uTubeSurfaceNormal;
int uTubeSurfaceGrey;
#endif
#ifdef EFFECT_POSITIONAL
#include "surfaceprojectedread.h"
#include "surfaceweighingnormal.h"
int uSurfaceClampPlanar;
float uTriPlanarFade;
// The projector's "Normal Map Influence" on the weighing normal (surfaceweighingnormal.h).
float uTriPlanarNormalFactor;
static vec3 sTubeWorld = vec3(0.0, 0.0, 0.0);
static vec3 sTubeNormal = vec3(0.0, 0.0, 1.0);
#endif
vec4 tubeContentAt(vec2 at)
{
#if defined(EFFECT_POSITIONAL) || defined(SURFACE_LAYER_ADJUST)
#ifdef EFFECT_POSITIONAL
    vec4 t = surfaceProjectedRead(tSurfaceSource, tSurfaceSource__samp, procPlacedPoint(at, sTubeWorld), sTubeNormal,
                                  uSurfaceClampPlanar, uTriPlanarFade);
#else
    vec4 t = layerSampleRepeat(tSurfaceSource, tSurfaceSource__samp, at);
#endif
    return surfaceAdjustTexel(t, uTubeSurfaceMean, uTubeSurfaceGoal, uTubeSurfaceContrast, uTubeSurfaceInvert,
                              uTubeSurfaceHasGoal, uTubeSurfaceFlipGreen, uTubeSurfaceNormal, uTubeSurfaceGrey);
#else
    return surfaceFillAt(frac(at));
#endif
}
uint2 tubeContentSize()
{
    uint w, h;
    tSurfaceSource.GetDimensions(w, h);
    return uint2(w, h);
}
#include "../tubecoverage.h"

BEGIN_PARAMS
#ifdef SPARSE_QUADS
    INPUT0(vec2, vCorner)
#else
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
#ifdef EFFECT_TANGENTS
    INPUT3(vec3, vTangent)
    INPUT4(vec3, vBitangent)
#endif
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 laid;
#ifdef SPARSE_QUADS
    bool kept = tubeFragment(IN_POSITION, vec2(0.0, 0.0), vec3(0.0, 0.0, 0.0), laid);
#else
#ifdef EFFECT_POSITIONAL
    sTubeWorld = vWorld;
    sTubeNormal = vNormal;
#if !defined(SURFACE_PLANAR) && defined(EFFECT_TANGENTS)
    sTubeNormal = surfaceWeighingNormal(vUV, vNormal, vTangent, vBitangent, uTriPlanarNormalFactor);
#endif
#endif
    bool kept = tubeFragment(IN_POSITION, vUV, vWorld, laid);
#endif
    if (!kept)
        discard;
    OUT_COLOR0 = laid;
}
#else

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec2, vUDIM)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 content = surfaceFillAt(vTexCoord);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
#endif
