#ifndef SURFACETEXTUREADJUST_H
#define SURFACETEXTUREADJUST_H
// A surface channel's texture with the channel's adjustments, as the layers lay it. On
// the stored values t, with the texture's mean m (uSurfaceMean):
//   invert (uSurfaceInvert): t' = 1 - t, m' = 1 - m (else t' = t, m' = m);
//   out = g + (t' - m') * c, clamped to 0..1, with the contrast c (uSurfaceContrast)
//   around the mean and the goal g (uSurfaceGoal) the user set, else g = m', so that
//   the texture's mean lands on the goal;
//   grey channels (IS_GRAYSCALE) take the red component of t, m and g;
//   the Normal channel (SURFACE_NORMAL) only scales x and y around 0.5 by c, after
//   flipping green for a left-handed map (uSurfaceFlipGreen); z is kept.
// Alpha is kept.

#include "data/shader/paint/layer/surfaceadjustcore.h"

vec4 uSurfaceMean;
vec4 uSurfaceGoal;
float uSurfaceContrast;
int uSurfaceInvert;
int uSurfaceHasGoal;
int uSurfaceFlipGreen;

vec4 surfaceTextureAdjust(vec4 t)
{
#ifdef SURFACE_NORMAL
    const int normalChannel = 1;
#else
    const int normalChannel = 0;
#endif
#ifdef IS_GRAYSCALE
    const int grey = 1;
#else
    const int grey = 0;
#endif
    return surfaceAdjustTexel(t, uSurfaceMean, uSurfaceGoal, uSurfaceContrast, uSurfaceInvert, uSurfaceHasGoal,
                              uSurfaceFlipGreen, normalChannel, grey);
}

#endif
