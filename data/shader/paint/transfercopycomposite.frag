// The transfer tool's full-target passes. INIT_MERGE: the stack a clone or smudge stroke
// samples while the viewport shows the project reduced, made of what lies under the
// painted layer (the backing, tLayerBacking) with the painted layer's channel (tMergeTarget)
// blended over it by the layer's blend mode (uMergeBlendMode, 0-16: one program serves
// every mode) and opacity (uLayerOpacity), weighted by the layer's mask (LAYER_MASK: the
// first channel of tLayerMask) as the compositor weighs it. Texel for texel: the three
// textures are the stack's size (a 1 x 1 mask or backing reads as a constant).
#define LAYER_BACKING
#include "layer/layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tMergeTarget);
int uMergeBlendMode;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#ifdef INIT_MERGE
    vec4 under = layerBacking(p);
    vec4 layer = layerLoadClamped(tMergeTarget, p);
    OUT_COLOR0 = layerBlend(uMergeBlendMode, under, layer, layerWeight(p));
#else
    OUT_COLOR0 = layerLoadClamped(tMergeTarget, p);
#endif
}
