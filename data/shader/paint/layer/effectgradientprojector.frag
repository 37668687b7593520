// The gradient projector: a gradient coordinate from the tile's UV (or, in the planar
// placement, the surface position's x and y) in one of five shapes, looked up in the
// channel's colour and alpha ramps.
//   (x, y) = 2 q - 1 for the placed coordinate q
//   shape: 0 linear q.x; 1 radial |(x, y)|; 2 reflected |x|; 3 diamond |x| + |y|;
//          4 knurled 1 - (1 - |x|)(1 - |y|)
//   t = saturate(0.5 + uContrast (shape uScale uGradientTiling - 0.5)), 1 - t
//       when uInvert
//   out = (colour ramp(t).rgb, alpha ramp(t).r), blended over the backing.
#include "layerblend.h"

int uInvert;
float uContrast;
float uScale;
float uGradientTiling;
int uGradientPlanar;
int uGradientMode;
USE_TEXTURE2D_NOSAMPLER(tGradientColor);
USE_TEXTURE2D_NOSAMPLER(tGradientAlpha);

vec4 gradientProjectorLookUp(Texture2D ramp, float t)
{
    uint w, h;
    ramp.GetDimensions(w, h);
    int n = (int)max(w, h);
    float x = saturate(t) * (float)(n - 1);
    int i0 = min((int)floor(x), n - 1);
    int i1 = min(i0 + 1, n - 1);
    int2 a = w >= h ? int2(i0, 0) : int2(0, i0);
    int2 b = w >= h ? int2(i1, 0) : int2(0, i1);
    return lerp(ramp.Load(int3(a, 0)), ramp.Load(int3(b, 0)), x - (float)i0);
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 q = uGradientPlanar != 0 ? vWorldPosition.xy : vTexCoord;
    vec2 c = abs(2.0 * q - 1.0);
    float s;
    if (uGradientMode == 1)
        s = length(c);
    else if (uGradientMode == 2)
        s = c.x;
    else if (uGradientMode == 3)
        s = c.x + c.y;
    else if (uGradientMode == 4)
        s = 1.0 - (1.0 - c.x) * (1.0 - c.y);
    else
        s = q.x;
    float t = saturate(0.5 + uContrast * (s * uScale * uGradientTiling - 0.5));
    if (uInvert != 0)
        t = 1.0 - t;
    vec4 content = vec4(gradientProjectorLookUp(tGradientColor, t).rgb, gradientProjectorLookUp(tGradientAlpha, t).r);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
