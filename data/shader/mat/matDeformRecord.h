#ifndef MAT_DEFORM_RECORD_H
#define MAT_DEFORM_RECORD_H

// Where the base layer's displacement record starts for the entries that move vertices
// (the raster vertex stage, the deformation pass, the probe). A layer's records are the
// merge record (two words, with several layers only), the texture slot's and the
// compositor's, then the displacement's. These entries do not include the merge's
// layout, so the offset is counted here from the sizes the slots' files define; include
// this after them (the subroutines come first in every stage).
uint matDisplacementRecord(uint base)
{
    uint words = 0u;
#if defined(MAT_MERGE_WORDS)
    words += uint(MAT_MERGE_WORDS);
#elif defined(MATERIAL_LAYER_COUNT)
#if MATERIAL_LAYER_COUNT > 1
    words += 2u;
#endif
#endif
#ifdef MAT_TEXTURE_WORDS
    words += uint(MAT_TEXTURE_WORDS);
#endif
#ifdef MAT_COMPOSITOR_WORDS
    words += uint(MAT_COMPOSITOR_WORDS);
#endif
    return base + words;
}

#endif
