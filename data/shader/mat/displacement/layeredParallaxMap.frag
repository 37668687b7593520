#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/displacement/parallaxCommon.h"

// Parallax of a layered material. Every layer's record carries the base layer's depth, so
// the layers march one height range and stay registered on each other; the record index
// in word 2 (bits 2 and up) names the layer's block of displacement records (texture
// transform, compositor weights, height map, cut-out inputs) for passes that blend them.
uint DisplacementLayeredIndex(uint rec) { return matWord(rec + 2u) >> 2; }

void matDisplacementPixel(inout MaterialState m, uint rec)
{
    // Layers without a height map keep the mapping of the layers below.
    if (matWord(rec) == 0u)
        return;
    m.uv = DisplacementParallaxMarch(m, rec, DisplacementParallaxSteps(rec));
}
