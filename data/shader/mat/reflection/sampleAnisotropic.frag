// The anisotropic lobe in the ray-traced hit passes.
#include "data/shader/mat/reflection/anisoSample.h"
