// The compositor of single-layer materials: no record; a layer covers what is below.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_COMPOSITOR 1
#define MAT_COMPOSITOR_WORDS 0

float matCompositorWeightOf(inout MaterialState m, uint4 r, uint layer) { return 1.0; }
float matCompositorWeight(inout MaterialState m, uint rec, uint layer) { return 1.0; }
