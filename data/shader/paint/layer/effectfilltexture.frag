// A fill channel's texture ("tTexture", point-sampled under the pixel as plain texture
// composites are) with the channel's adjustments, then blended over the backing. On the
// stored values t, with the texture's mean m (uSurfaceMean):
//   invert (uSurfaceInvert): t' = 1 - t, m' = 1 - m (else t' = t, m' = m);
//   out = g + (t' - m') * c, clamped to 0..1, with the contrast c (uSurfaceContrast)
//   around the mean and the goal g (uSurfaceGoal) the user set, else g = m', so that
//   the texture's mean lands on the goal;
//   grey channels (IS_GRAYSCALE) take the red component of t, m and g;
//   the Normal channel (SURFACE_NORMAL) only scales x and y around 0.5 by c, after
//   flipping green for a left-handed map (uSurfaceFlipGreen); z is kept.
// Alpha is kept. The texture is read at the projector's UV placement uv' (tiling, offset
// and rotation about the tile's centre, procedural.h), repeating: frac(uv').
#include "layerblend.h"
#include "layerfetch.h"
#include "procedural.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
vec4 uSurfaceMean;
vec4 uSurfaceGoal;
float uSurfaceContrast;
int uSurfaceInvert;
int uSurfaceHasGoal;
int uSurfaceFlipGreen;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 t = layerFetch(tTexture, frac(procPlacedUV(vTexCoord)));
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
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
