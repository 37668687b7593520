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

vec4 uSurfaceMean;
vec4 uSurfaceGoal;
float uSurfaceContrast;
int uSurfaceInvert;
int uSurfaceHasGoal;
int uSurfaceFlipGreen;

vec4 surfaceTextureAdjust(vec4 t)
{
    vec4 content = t;
#ifdef SURFACE_NORMAL
    vec2 xy = t.xy;
    if (uSurfaceFlipGreen != 0)
        xy.y = 1.0 - xy.y;
    content.xy = saturate(vec2(0.5, 0.5) + (xy - vec2(0.5, 0.5)) * uSurfaceContrast);
#else
    vec3 v = t.rgb, m = uSurfaceMean.rgb, g = uSurfaceGoal.rgb;
#ifdef IS_GRAYSCALE
    v = t.rrr;
    m = uSurfaceMean.rrr;
    g = uSurfaceGoal.rrr;
#endif
    if (uSurfaceInvert != 0) {
        v = vec3(1.0, 1.0, 1.0) - v;
        m = vec3(1.0, 1.0, 1.0) - m;
    }
    if (uSurfaceHasGoal == 0)
        g = m;
    content.rgb = saturate(g + (v - m) * uSurfaceContrast);
#endif
    return content;
}

#endif
