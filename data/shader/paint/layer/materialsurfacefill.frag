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

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec2, vUDIM)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 t = layerSampleClamped(tSurfaceSource, tSurfaceSource__samp, vTexCoord);
    if (uSurfaceSourceGray != 0)
        t.rgb = t.rrr;
    vec4 content = surfaceAdjust(surfaceSelect(t));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
