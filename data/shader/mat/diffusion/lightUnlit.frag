#include "data/shader/mat/matCommon.h"

// Unlit: the surface shows its albedo as it is; lights and the sky add nothing.

#define MAT_HAS_DIFFUSION 1

void matDiffusion(inout MaterialState m, uint rec) {}

void matDiffusionLight(inout MaterialState m, LightSample l) {}

void matDiffusionEnv(inout MaterialState m)
{
    m.diffuseLight += m.albedo;
}
