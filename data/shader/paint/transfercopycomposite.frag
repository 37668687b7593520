// The transfer tool's full-target passes. INIT_MERGE: the stack a clone or smudge stroke
// samples, made of what lies under the painted layer (the backing, tLayerBacking) with the
// painted layer's channel (tMergeTarget) blended over it by the layer's blend mode
// (LAYER_BLEND, 0-16: a program a mode) and opacity (uLayerOpacity),
// weighted by the layer's mask (LAYER_MASK: the first channel of tLayerMask; with
// SPARSE_LAYER_MASK a mask kept as chunks, read through its chunk table
// tLayerSparseMask, layerblend.h) as the compositor weighs it. Texel for texel: the
// textures are the stack's size (a 1 x 1 mask or backing reads as a constant); with
// LAYER_VALUE_ALPHA they hold a grey channel's value and alpha.
// SMUDGE_MERGE: what a smudge stroke shows on the painted tile: the tile as it was before
// the stroke (tMergeTarget) with the stroke's smudged paint (tMergeStack) mixed in by the
// stroke alpha (tStrokeAlpha's first channel, the dabs' coverage) times the stroke's
// opacity (uOpacity), so the opacity caps the whole stroke however often its dabs
// overlap. The project's pixel selection holds it to its selected texels
// (uSelectionMode 1: tSelection's first channel laid over the tile; 2: the selection lies
// on other tiles, so nothing here changes). Straight alpha, mixed as premultiplied
// colours; a texel the stroke leaves is its old value exactly. With CURRENT_LAYER (the
// stroke drags the painted layer alone) the smudged paint replaces the tile's by the
// weight, transparency too; without it (the stack of all layers up to the painted one)
// it is laid over the tile's paint (transferlayersource.h).
// SMUDGE_STROKE_ALPHA (with TRANSFERPAINTTOOL_COMPOSITE, over a smudge dab's destination
// sticker): the dab's share of the stroke alpha (transferstrokealpha.h); with DEST_BORDERS
// (the sticker lies on more than one island or tile) drawn island by island, the dab's
// own first, the others where it did not reach (the caller's depth test).
#ifdef SMUDGE_STROKE_ALPHA
#include "transferstrokealpha.h"
#else
#ifdef INIT_MERGE
#define LAYER_BACKING
#endif
#include "layer/layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tMergeTarget);

#ifdef SMUDGE_MERGE
#include "transferlayersource.h"
USE_TEXTURE2D_NOSAMPLER(tMergeStack);
USE_TEXTURE2D_NOSAMPLER(tStrokeAlpha);
USE_TEXTURE2D_NOSAMPLER(tSelection);
float uOpacity;
int uSelectionMode;
// The textures hold a grey channel's value and alpha.
int uValueAlpha;

float selectedAt(int2 texel, int2 outputSize)
{
    if (uSelectionMode == 0)
        return 1.0;
    if (uSelectionMode != 1)
        return 0.0;
    uint w, h;
    tSelection.GetDimensions(w, h);
    int2 size = int2((int)w, (int)h);
    int2 s = clamp(texel * size / max(outputSize, int2(1, 1)), int2(0, 0), size - int2(1, 1));
    return saturate(tSelection.Load(int3(s, 0)).r);
}
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#if defined(SMUDGE_MERGE)
    uint tw, th;
    tMergeTarget.GetDimensions(tw, th);
    vec4 stored = layerLoadClamped(tMergeTarget, p);
    vec4 before = uValueAlpha != 0 ? layerValueAlphaToColor(stored) : stored;
    vec4 stack = layerLoadClamped(tMergeStack, p);
    if (uValueAlpha != 0)
        stack = layerValueAlphaToColor(stack);
    float w = saturate(layerLoadClamped(tStrokeAlpha, p).r) * saturate(uOpacity) *
              selectedAt(p, int2((int)tw, (int)th));
    float kept = transferKeptShare(w, stack.a);
    float alpha = before.a * kept + stack.a * w;
    vec3 colour = alpha > 0.0 ? (before.rgb * before.a * kept + stack.rgb * stack.a * w) / alpha : before.rgb;
    if (w <= 0.0)
        OUT_COLOR0 = stored;
    else
        OUT_COLOR0 = uValueAlpha != 0 ? vec4(colour.r, alpha, 0.0, 1.0) : vec4(colour, alpha);
#elif defined(INIT_MERGE)
    vec4 under = layerBacking(p);
    vec4 layer = layerStoredToColor(layerLoadClamped(tMergeTarget, p));
    OUT_COLOR0 = layerBlend(LAYER_BLEND, under, layer, layerWeight(p));
#else
    OUT_COLOR0 = layerLoadClamped(tMergeTarget, p);
#endif
}
#endif
