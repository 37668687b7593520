// Cutout: coverage below uTransparencyAlpha is cut away (discarded in pixel stages,
// zero coverage in compute stages, which take their hit from it).
#include "data/shader/mat/matCommon.h"

float uTransparencyAlpha;

void matTransparencyAlphaTest(inout MaterialState m, uint rec)
{
    float a = TransparencyCoverage(m, rec);
    if (a < uTransparencyAlpha) {
#ifdef SHADER_PIXEL
        discard;
#endif
        a = 0.0;
    } else {
        a = 1.0;
    }
    m.alpha = a;
}
#define matTransparency matTransparencyAlphaTest
