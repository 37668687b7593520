// The GGX lobe in the ray-traced hit passes.
#include "data/shader/mat/reflection/ggxSample.h"
