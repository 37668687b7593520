// The glints record (8 words): glint map word, intensity, roughness map word (bit 27:
// take the microsurface's roughness), roughness half pair (value or minus value, invert
// flag), density, microfacet count, screen scale, inverse object size.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/glint/glintCommon.h"

GlintsParams _p(GlintsReadParams)(uint rec)
{
    GlintsParams p;
    p.mapWord = matWord(rec);
    p.intensity = matFloat(rec + 1u);
    p.roughnessWord = matWord(rec + 2u);
    p.roughnessPair = rec + 3u;
    p.density = matFloat(rec + 4u);
    p.microfacets = matFloat(rec + 5u);
    p.scale = matFloat(rec + 6u);
    p.inverseSize = matFloat(rec + 7u);
    return p;
}
