#ifndef MAT_COMPOSITOR_COMMON_H
#define MAT_COMPOSITOR_COMMON_H

// Layer weights share one rule with the compositor's render-to-texture preview:
// w = saturate(v * contrast + brightness term).
float matCompositorContrast(float v, float contrast, float term)
{
    return saturate(v * contrast + term);
}

// The first n (at most four) words of a record in bMaterialParams, zeros after them. Each
// compositor weighs a layer from its record's words (`matCompositorWeightOf`), so copies of
// the record kept elsewhere (the layered parallax's blocks) weigh the same.
uint4 matCompositorWords(uint rec, uint n)
{
    uint4 r = uint4(0u, 0u, 0u, 0u);
    if (n > 0u)
        r.x = matWord(rec);
    if (n > 1u)
        r.y = matWord(rec + 1u);
    if (n > 2u)
        r.z = matWord(rec + 2u);
    if (n > 3u)
        r.w = matWord(rec + 3u);
    return r;
}

#endif
