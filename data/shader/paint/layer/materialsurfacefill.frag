// A material surface fill of one channel: the source texture (tSurfaceSource, white for
// a colour fill) under the pixel, its components selected and adjusted
// (materialsurfaceadjust.h), blended over the backing. uSurfaceSourceGray reads a one-
// or two-channel source (or a grey channel) as its red component.
#include "layerblend.h"
#include "layerfetch.h"
#include "materialsurfaceadjust.h"

USE_TEXTURE2D_NOSAMPLER(tSurfaceSource);
int uSurfaceSourceGray;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec2, vUDIM)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 t = layerFetch(tSurfaceSource, vTexCoord);
    if (uSurfaceSourceGray != 0)
        t.rgb = t.rrr;
    vec4 content = surfaceAdjust(surfaceSelect(t));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
