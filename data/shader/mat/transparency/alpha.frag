// The coverage every transparency class starts from. Record (2 words):
//   0: texture word of the alpha map with its channel (0: no map)
//   1: alpha as a float; its sign bit set takes the albedo's alpha too
// Defines matTransparency for passes where the class adds nothing else; the class's
// own file (included after this one) replaces it through the macro of the same name.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_TRANSPARENCY 1
#define MAT_TRANSPARENCY_WORDS 2

float TransparencyCoverage(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    uint bits = matWord(rec + 1u);
    float a = asfloat(bits & 0x7fffffffu);
    if ((bits & 0x80000000u) != 0u)
        a *= m.alpha;
    if (word != 0u)
        a *= matChannel(matSampleMap(m, word), word);
    return saturate(a);
}

void matTransparency(inout MaterialState m, uint rec) { m.alpha = TransparencyCoverage(m, rec); }
