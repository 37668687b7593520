// The GGX lobe in the hybrid renderer's hit passes.
#include "data/shader/mat/reflection/ggxSample.h"
