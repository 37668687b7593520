#ifndef TRANSFERSTROKEALPHA_H
#define TRANSFERSTROKEALPHA_H
// A smudge dab's share of the stroke alpha: the brush's falloff over the destination
// sticker's disc (full within uHardness of its radius, none at its rim) times the dab's
// flow (uOpacity), in every channel; the caller's blend state adds it as s + old (1 - s),
// so the coverage of a stroke builds up towards 1 and never past it. The whole program
// (parameters and entry point): the dab as it is laid (transfercopycomposite.frag,
// SMUDGE_STROKE_ALPHA) and the dabs laid again when the alpha is regenerated
// (transferpainttooldest.frag, TRANSFER_REGENERATE).
float uHardness;
float uOpacity;
#ifdef SMUDGE_DEST
#include "transferkeepisland.h"
#endif

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
#ifdef SMUDGE_DEST
    INPUT2(float, vIsland)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef SMUDGE_DEST
    if (!onKeptIsland(vIsland))
        discard;
#endif
    float r = length((vStickerUV - vec2(0.5, 0.5)) * 2.0);
    float fall = saturate((1.0 - r) / max(1.0 - saturate(uHardness), 1e-4));
    float s = fall * saturate(uOpacity);
    OUT_COLOR0 = vec4(s, s, s, s);
}
#endif
