#include "data/shader/mat/matCommon.h"

// Parallax of a layered material. The view ray marches one height field, every visible
// layer's height blended over the layers below as the merge blends the layers, so the
// layers stay registered on each other (every layer's record carries the base layer's
// depth). The march runs over the texture coordinates; each layer then maps the shifted
// coordinates through its own texture record.
//
// Each layer record has a block in bDisplacementParams, in the same order as the records
// (word 2 of the parallax record, bits 2 and up, is the layer record's index): the texture
// slot's record, the compositor's, the height record (blend mode, height map word,
// contrast, contrast offset term) and, with a transparency slot, the albedo and
// transparency records.

#define MAT_HAS_DISPLACEMENT_LAYERED 1
USE_RAWBUFFER(bDisplacementParams);

#ifndef MATERIAL_LAYER_COUNT
#define MATERIAL_LAYER_COUNT 1
#endif

// What only the merge knows, once every slot's record size is in (merge/mergeCommon.h).
uint matDisplacementBlockWords();
uint matDisplacementHeightWord();
float2 matDisplacementBlockUV(uint block, float4 texCoord);
float matDisplacementBlockWeight(inout MaterialState m, uint block, uint layer);
float matBlend1(float a, float b, float w, uint op);

uint DisplacementLayeredWord(uint w) { return rawLoad(bDisplacementParams, w); }
uint DisplacementLayeredIndex(uint rec) { return matWord(rec + 2u) >> 2; }

// The texture coordinates with the first set moved to uv and the second by as much.
float4 DisplacementLayeredCoords(MaterialState m, float2 uv)
{
    return float4(uv, m.texCoord.zw + (uv - m.texCoord.xy));
}

// The blended height at first-set coordinates uv. The layer being evaluated gives its
// record index and its place among the visible layers, hence the base layer's block.
float DisplacementLayeredHeight(inout MaterialState m, uint rec, float2 uv)
{
    uint first = DisplacementLayeredIndex(rec) - min(m.layer, DisplacementLayeredIndex(rec));
    float4 coords = DisplacementLayeredCoords(m, uv);
    MaterialState at = m;
    at.texCoord = coords;
    float height = 0.0;
    [loop]
    for (uint layer = 0u; layer < uint(MATERIAL_LAYER_COUNT); ++layer) {
        uint block = (first + layer) * matDisplacementBlockWords();
        uint h = block + matDisplacementHeightWord();
        uint word = DisplacementLayeredWord(h + 1u);
        // A layer without a height map leaves the field below it as it is.
        if (word == 0u)
            continue;
        at.uv = matDisplacementBlockUV(block, coords);
        float v = matChannel(matSampleMap(at, word), word);
        v = saturate(v * asfloat(DisplacementLayeredWord(h + 2u)) + asfloat(DisplacementLayeredWord(h + 3u)));
        height = layer == 0u ? v
                             : matBlend1(height, v, matDisplacementBlockWeight(at, block, layer), DisplacementLayeredWord(h));
    }
    return height;
}

#define DISPLACEMENT_PARALLAX_FIELD DisplacementLayeredHeight
#include "data/shader/mat/displacement/parallaxCommon.h"

void matDisplacementPixel(inout MaterialState m, uint rec)
{
    // Layers without a height map keep their own mapping.
    if (matWord(rec) == 0u)
        return;
    float2 moved = DisplacementParallaxMarchFrom(m, rec, m.texCoord.xy, DisplacementParallaxSteps(rec));
    // The slots of this layer, and the compositor weighing it, read the shifted surface.
    m.texCoord = DisplacementLayeredCoords(m, moved);
    uint block = DisplacementLayeredIndex(rec) * matDisplacementBlockWords();
    m.uv = matDisplacementBlockUV(block, m.texCoord);
}
